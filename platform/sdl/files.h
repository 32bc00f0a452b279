#pragma once
// Saving pictures on the desktop. The storage permission is always granted. A save opens the
// native save dialog (GTK 3) in the user's pictures folder with the suggested name filled in; the
// game keeps running while it is open. Cancel writes nothing; replacing a file needs the dialog's
// own confirmation. Where no dialog can be shown the picture goes straight into the pictures
// folder under a name that clashes with nothing.

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/event_queue.h"
#include "platform/services.h"

namespace platform::sdl {

// The user's pictures folder, or the home folder where there is none.
std::filesystem::path pictures_folder();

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

    // While a dialog is open the event loop must keep calling pump() so that it draws and reacts.
    bool dialog_open() const;
    void pump();

  private:
    EventQueue& events_;
    std::unique_ptr<SaveDialogs> dialogs_;
};

}  // namespace platform::sdl
