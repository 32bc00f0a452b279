// The save dialog: GTK 3's GtkFileChooserNative, shown without blocking. GTK runs on the event
// thread and is pumped from the SDL loop while a dialog is open. GTK itself is loaded on the first
// save (dlopen): linked into the program, its libraries cost every start about 6 ms of loading on
// two cores, for a dialog most sessions never open. GLib and GObject are linked as usual (librsvg
// needs them anyway); GTK's headers give the types only.
//
// On X11 the dialog belongs to the game's window, which SDL made and GTK knows nothing of: GTK's
// own dialog (what GtkFileChooserNative shows without a portal) is made transient for that window
// through GDK's foreign window just before it maps, and modal, so that the window manager keeps it
// above the game and gives it the focus. GtkFileChooserNative can name only a GtkWindow as its
// parent, so a portal's dialog (GTK_USE_PORTAL, a sandbox) and any dialog under Wayland stay
// windows of their own, and the game goes on taking taps under them, as it always did.
#define G_DISABLE_CAST_CHECKS  // GTK_FILE_CHOOSER() and the like then name no GTK function
#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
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

std::string free_name(const fs::path& folder, const std::string& name) {
    for (int n = 1; n < 10000; ++n) {
        std::error_code ec;
        // Whatever holds the name counts, a dangling link too: the dialog would ask to replace it.
        if (!fs::exists(fs::symlink_status(folder / numbered_name(name, n), ec)))
            return numbered_name(name, n);
    }
    return name;
}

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
    decltype(&gtk_native_dialog_set_modal) set_modal;
    decltype(&gtk_native_dialog_show) show;
    decltype(&gtk_native_dialog_destroy) destroy;
};

// What ties GTK's own dialog to the game's X11 window (GDK's X11 back end). Looked up quietly:
// a GTK without it still saves, with the dialog as a window of its own.
struct GdkX11 {
    decltype(&gtk_widget_get_type) widget_type = nullptr;
    decltype(&gtk_file_chooser_dialog_get_type) dialog_type = nullptr;
    decltype(&gtk_widget_get_window) widget_window = nullptr;
    decltype(&gtk_window_present_with_time) present = nullptr;
    decltype(&gdk_display_get_default) default_display = nullptr;
    decltype(&gdk_x11_display_get_type) x11_display_type = nullptr;
    decltype(&gdk_x11_window_foreign_new_for_display) foreign_window = nullptr;
    decltype(&gdk_window_set_transient_for) set_transient_for = nullptr;
    decltype(&gdk_x11_get_server_time) server_time = nullptr;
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
    get(gtk.set_modal, "gtk_native_dialog_set_modal");
    get(gtk.show, "gtk_native_dialog_show");
    get(gtk.destroy, "gtk_native_dialog_destroy");
    return found;
}

// The X11 part, from GTK's library or the GDK it links; false where any of it is missing.
bool load_gdk_x11(GdkX11& x11) {
    void* library = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library) return false;
    bool found = true;
    auto find = [&](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        found = function && found;
    };
    find(x11.widget_type, "gtk_widget_get_type");
    find(x11.dialog_type, "gtk_file_chooser_dialog_get_type");
    find(x11.widget_window, "gtk_widget_get_window");
    find(x11.present, "gtk_window_present_with_time");
    find(x11.default_display, "gdk_display_get_default");
    find(x11.x11_display_type, "gdk_x11_display_get_type");
    find(x11.foreign_window, "gdk_x11_window_foreign_new_for_display");
    find(x11.set_transient_for, "gdk_window_set_transient_for");
    find(x11.server_time, "gdk_x11_get_server_time");
    dlclose(library);  // only the reference RTLD_NOLOAD took: GTK itself stays
    return found;
}

}  // namespace

class SaveDialogs {
  public:
    std::function<void(const WriteResult&)> saved;
    uint64_t parent_xid = 0;  // the game's window; 0: none known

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
        if (parent_) g_object_unref(parent_);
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
        std::error_code ignored;
        const fs::path folder =
            fs::is_directory(last_folder_, ignored) ? last_folder_ : pictures_folder();
        gtk_.set_current_folder(chooser, folder.c_str());
        gtk_.set_current_name(chooser, free_name(folder, suggested_name).c_str());
        auto& pending = pending_.emplace_back(new Pending{this, dialog, std::move(bytes)});
        g_signal_connect(dialog, "response", G_CALLBACK(&SaveDialogs::on_response), pending.get());
        if (parent_window()) {
            gtk_.set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
            // GTK's own dialog is made and mapped inside show(): it is tied to the game's
            // window as it maps, so the window manager places it as the game's dialog.
            const guint map = g_signal_lookup("map", x11_.widget_type());
            opening_ = pending.get();
            const gulong hook =
                g_signal_add_emission_hook(map, 0, &SaveDialogs::on_map, this, nullptr);
            gtk_.show(GTK_NATIVE_DIALOG(dialog));
            g_signal_remove_emission_hook(map, hook);
            opening_ = nullptr;
        } else {
            gtk_.show(GTK_NATIVE_DIALOG(dialog));
        }
    }

    bool open_now() const { return !pending_.empty(); }

    bool holds_window() const {
        return std::any_of(pending_.begin(), pending_.end(), [](auto& p) { return p->shown; });
    }

    // Brings the dialog up with the focus. The X server's time stands in for the click's (SDL's
    // is its own clock): a window manager that prevents focus stealing honours a recent one.
    void raise() {
        for (auto& pending : pending_) {
            if (!pending->shown) continue;
            GdkWindow* window = x11_.widget_window(pending->shown);
            x11_.present(GTK_WINDOW(pending->shown),
                         window ? x11_.server_time(window) : GDK_CURRENT_TIME);
        }
    }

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
        GtkWidget* shown = nullptr;  // GTK's own dialog, held, where it is tied to the game

        ~Pending() {
            if (shown) g_object_unref(shown);
        }
    };

    // The game's window as GDK sees it, made on the first dialog; null where GTK is not on X11
    // (Wayland) or the window is not known.
    GdkWindow* parent_window() {
        if (parent_ || !parent_xid || parent_tried_) return parent_;
        parent_tried_ = true;
        if (!load_gdk_x11(x11_)) return nullptr;
        GdkDisplay* display = x11_.default_display();
        if (!display || !G_TYPE_CHECK_INSTANCE_TYPE(display, x11_.x11_display_type()))
            return nullptr;
        parent_ = x11_.foreign_window(display, Window(parent_xid));
        return parent_;
    }

    static gboolean on_map(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
        auto* self = static_cast<SaveDialogs*>(data);
        auto* widget = static_cast<GtkWidget*>(g_value_get_object(&params[0]));
        Pending* opening = self->opening_;
        if (opening && !opening->shown &&
            G_TYPE_CHECK_INSTANCE_TYPE(widget, self->x11_.dialog_type())) {
            if (GdkWindow* window = self->x11_.widget_window(widget)) {
                self->x11_.set_transient_for(window, self->parent_);
                opening->shown = GTK_WIDGET(g_object_ref(widget));
            }
        }
        return TRUE;  // stays until open() removes it
    }

    static void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        SaveDialogs* owner = pending->owner;
        if (response == GTK_RESPONSE_ACCEPT) {
            if (gchar* file = owner->gtk_.get_filename(GTK_FILE_CHOOSER(dialog))) {
                const WriteResult result = write_replacing(file, pending->bytes);
                if (result.ok()) owner->last_folder_ = result.path.parent_path();
                owner->report(result);
                g_free(file);
            }
        }
        // GObject keeps the dialog alive until this signal has been delivered.
        g_object_unref(dialog);
        std::erase_if(owner->pending_, [&](auto& p) { return p.get() == pending; });
    }

    Gtk gtk_{};
    GdkX11 x11_{};
    bool tried_ = false;
    bool started_ = false;
    bool parent_tried_ = false;
    GdkWindow* parent_ = nullptr;
    Pending* opening_ = nullptr;  // the dialog being shown, while on_map may see it map
    fs::path last_folder_;        // where the last picture went; empty: none yet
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

void DesktopFiles::set_parent_window(uint64_t x11_window) {
    dialogs_->parent_xid = x11_window;
}

bool DesktopFiles::holds_window() const {
    return dialogs_->holds_window();
}

void DesktopFiles::raise_dialog() {
    dialogs_->raise();
}

bool DesktopFiles::dialog_open() const {
    return dialogs_->open_now();
}

void DesktopFiles::pump() {
    dialogs_->pump();
}

}  // namespace platform::sdl
