#pragma once
// Saving pictures on the desktop. The storage permission is always granted. A save opens the
// native save dialog (GTK 3) in the folder last saved to (the user's pictures folder at first),
// with the first free form of the suggested name filled in; the game keeps running while it is
// open. On X11 the dialog belongs to the game's window: it stays above it and is modal to it.
// Cancel writes nothing; replacing a file needs the dialog's own confirmation. Where no dialog can
// be shown the picture goes straight into the pictures folder under a name that clashes with
// nothing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/event_queue.h"
#include "platform/services.h"

namespace platform::sdl {

// The user's pictures folder, or the home folder where there is none.
std::filesystem::path pictures_folder();

// The first of "ph.jpg", "ph (2).jpg", ... (numbered_name) that nothing in `folder` holds yet:
// the name the save dialog suggests, so that a second save does not ask to replace the first.
std::string free_name(const std::filesystem::path& folder, const std::string& name);

class SaveDialogs;
struct WriteResult;

class DesktopFiles final : public FileSaver {
  public:
    explicit DesktopFiles(EventQueue& events);
    ~DesktopFiles() override;

    std::shared_ptr<FileSaveHandle> create_handle() override;
    Permission permission_status() override { return Permission::Granted; }

    // Hears what became of each save that was written or failed (a Cancel writes nothing), on the
    // event thread; the window shows it.
    void on_saved(std::function<void(const WriteResult&)> saved);

    // The game's X11 window, which the dialogs then belong to; 0 (as under Wayland) leaves them
    // windows of their own that hold nothing up.
    void set_parent_window(uint64_t x11_window);

    // While a dialog is open the event loop must keep calling pump() so that it draws and reacts.
    bool dialog_open() const;
    void pump();
    // Whether a dialog is modal to the game's window now: the window then takes no taps, and a
    // press on it calls raise_dialog(), which brings the dialog up and gives it the focus.
    bool holds_window() const;
    void raise_dialog();

  private:
    EventQueue& events_;
    std::unique_ptr<SaveDialogs> dialogs_;
};

}  // namespace platform::sdl
