// The save dialog: GTK 3's GtkFileChooserNative, shown without blocking. GTK runs on the event
// thread and is pumped from the SDL loop while a dialog is open. GTK itself is loaded on the first
// save (dlopen): linked into the program, its libraries cost every start about 6 ms of loading on
// two cores, for a dialog most sessions never open. GLib and GObject are linked as usual (librsvg
// needs them anyway); GTK's headers give the types only.
#define G_DISABLE_CAST_CHECKS  // GTK_FILE_CHOOSER() and the like then name no GTK function
#include <gtk/gtk.h>

#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/files.h"
#include "platform/sdl/loaded_library.h"
#include "platform/sdl/safe_write.h"

namespace platform::sdl {

namespace fs = std::filesystem;

fs::path pictures_folder() {
    std::error_code ignored;
    if (const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) {
        if (fs::is_directory(pictures, ignored)) return pictures;
    }
    return g_get_home_dir();
}

namespace {

// The GTK functions the dialog calls, from the library loaded at run time.
struct Gtk {
    decltype(&gtk_disable_setlocale) disable_setlocale;
    decltype(&gtk_init_check) init_check;
    decltype(&gtk_file_chooser_native_new) native_new;
    decltype(&gtk_file_chooser_set_do_overwrite_confirmation) set_overwrite_confirmation;
    decltype(&gtk_file_chooser_set_current_folder) set_current_folder;
    decltype(&gtk_file_chooser_set_current_name) set_current_name;
    decltype(&gtk_file_chooser_get_filename) get_filename;
    decltype(&gtk_native_dialog_show) show;
    decltype(&gtk_native_dialog_destroy) destroy;
};

// Loaded once and never unloaded (GTK cannot be). False, with the reason on stderr, where the
// library or one of its functions is missing.
bool load_gtk(Gtk& gtk) {
    void* library = load_library("libgtk-3.so.0", "GTK");
    if (!library) return false;
    bool found = true;
    auto get = [&](auto& function, const char* name) {
        found = load_function(library, function, name, "GTK") && found;
    };
    get(gtk.disable_setlocale, "gtk_disable_setlocale");
    get(gtk.init_check, "gtk_init_check");
    get(gtk.native_new, "gtk_file_chooser_native_new");
    get(gtk.set_overwrite_confirmation, "gtk_file_chooser_set_do_overwrite_confirmation");
    get(gtk.set_current_folder, "gtk_file_chooser_set_current_folder");
    get(gtk.set_current_name, "gtk_file_chooser_set_current_name");
    get(gtk.get_filename, "gtk_file_chooser_get_filename");
    get(gtk.show, "gtk_native_dialog_show");
    get(gtk.destroy, "gtk_native_dialog_destroy");
    return found;
}

}  // namespace

class SaveDialogs {
  public:
    std::function<void(const WriteResult&)> saved;

    void report(const WriteResult& result) const {
        if (!result.ok())
            std::fprintf(stderr, "dollhouse: picture not saved: %s\n", result.error.c_str());
        if (saved) saved(result);
    }

    ~SaveDialogs() {
        // Quitting with a dialog open: the picture is dropped, like a Cancel.
        for (auto& pending : pending_) {
            g_signal_handlers_disconnect_by_data(pending->dialog, pending.get());
            gtk_.destroy(GTK_NATIVE_DIALOG(pending->dialog));
            g_object_unref(pending->dialog);
        }
    }

    // Loads and starts GTK on first use; false where it cannot (no GTK, or no display it can
    // reach).
    bool available() {
        if (!tried_) {
            tried_ = true;
            if (load_gtk(gtk_)) {
                gtk_.disable_setlocale();  // the game reads numbers in the C locale
                started_ = gtk_.init_check(nullptr, nullptr);
            }
            if (!started_)
                std::fprintf(stderr, "dollhouse: no save dialog; saving straight away\n");
        }
        return started_;
    }

    void open(std::vector<uint8_t> bytes, const std::string& suggested_name) {
        GtkFileChooserNative* dialog = gtk_.native_new(
            "Save picture", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_.set_overwrite_confirmation(chooser, TRUE);
        gtk_.set_current_folder(chooser, pictures_folder().c_str());
        gtk_.set_current_name(chooser, suggested_name.c_str());
        auto& pending = pending_.emplace_back(new Pending{this, dialog, std::move(bytes)});
        g_signal_connect(dialog, "response", G_CALLBACK(&SaveDialogs::on_response), pending.get());
        gtk_.show(GTK_NATIVE_DIALOG(dialog));
    }

    bool open_now() const { return !pending_.empty(); }

    void pump() {
        // Bounded, so a busy GTK never starves the game's own events.
        for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
    }

  private:
    struct Pending {
        SaveDialogs* owner;
        GtkFileChooserNative* dialog;
        std::vector<uint8_t> bytes;
    };

    static void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        if (response == GTK_RESPONSE_ACCEPT) {
            if (gchar* file = pending->owner->gtk_.get_filename(GTK_FILE_CHOOSER(dialog))) {
                pending->owner->report(write_replacing(file, pending->bytes));
                g_free(file);
            }
        }
        // GObject keeps the dialog alive until this signal has been delivered.
        g_object_unref(dialog);
        std::erase_if(pending->owner->pending_, [&](auto& p) { return p.get() == pending; });
    }

    Gtk gtk_{};
    bool tried_ = false;
    bool started_ = false;
    std::list<std::unique_ptr<Pending>> pending_;
};

namespace {

class DesktopSaveHandle final : public FileSaveHandle,
                                public std::enable_shared_from_this<DesktopSaveHandle> {
  public:
    DesktopSaveHandle(EventQueue& events, SaveDialogs& dialogs)
        : events_(events), dialogs_(dialogs) {}

    void on_permission_result(std::function<void(Permission)> f) override {
        result_ = std::move(f);
    }

    // Always granted; the answer still arrives later, as it does on a phone.
    void request_permission() override {
        events_.post([self = shared_from_this()] {
            if (self->result_) self->result_(Permission::Granted);
        });
    }

    void save(std::vector<uint8_t> bytes, const std::string& suggested_name) override {
        if (dialogs_.available()) {
            dialogs_.open(std::move(bytes), suggested_name);
        } else {
            dialogs_.report(write_new(pictures_folder(), suggested_name, bytes));
        }
    }

  private:
    EventQueue& events_;
    SaveDialogs& dialogs_;
    std::function<void(Permission)> result_;
};

}  // namespace

DesktopFiles::DesktopFiles(EventQueue& events)
    : events_(events), dialogs_(std::make_unique<SaveDialogs>()) {}

DesktopFiles::~DesktopFiles() = default;

std::shared_ptr<FileSaveHandle> DesktopFiles::create_handle() {
    return std::make_shared<DesktopSaveHandle>(events_, *dialogs_);
}

void DesktopFiles::on_saved(std::function<void(const WriteResult&)> saved) {
    dialogs_->saved = std::move(saved);
}

bool DesktopFiles::dialog_open() const {
    return dialogs_->open_now();
}

void DesktopFiles::pump() {
    dialogs_->pump();
}

}  // namespace platform::sdl
