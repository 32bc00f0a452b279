// The photo view and the saved picture. The view is the visibility of the two photo-view
// buttons; the doll's shift is relative to wherever it stands, so any number of round trips at
// any zoom brings it back exactly.
#include <memory>
#include <vector>

#include "dressup/screen.h"

namespace dressup {

namespace {

constexpr double kPhotoShift = 210;
constexpr int kPictureWidth = 900;
constexpr int kPictureHeight = 600;
constexpr int kJpegQuality = 100;
constexpr const char* kPictureName = "ph.jpg";

// The toolbar buttons that the photo view hides, in the order it hides and shows them again:
// the thirteen category buttons, zoom, shuffle, ok and reset.
constexpr const char* kEditButtons[] = {
    "btns/hair_1",  "btns/hair_2",  "btns/eye_1", "btns/eye_2",   "btns/lips", "btns/dress_1",
    "btns/dress_2", "btns/dress_3", "btns/shoes", "btns/socks",   "btns/accs", "btns/skins",
    "btns/backs",   "btns/minus",   "btns/plus",  "btns/shuffle", "btns/ok",   "btns/del",
};
static_assert(std::size(kEditButtons) == 18);

}  // namespace

void DressUpScreen::forward(int) {
    hide("brder");
    for (const char* button : kEditButtons) hide(button);
    show("btns/for_back");
    show("btns/photo");
    body.set_x(body.x() + kPhotoShift);
}

void DressUpScreen::back(int) {
    show("brder");
    for (const char* button : kEditButtons) show(button);
    hide("btns/for_back");
    hide("btns/photo");
    body.set_x(body.x() - kPhotoShift);
}

void DressUpScreen::save(int) {
    hide("btns/for_back");
    hide("btns/photo");
    // The buttons come back before the handler returns, also when the platform's save throws.
    struct ShowAgain {
        const DressUpScreen& screen;
        ~ShowAgain() {
            screen.show("btns/for_back");
            screen.show("btns/photo");
        }
    } show_again{*this};
    save_pic();
}

void DressUpScreen::save_pic() {
    const platform::Bitmap picture =
        platform_.pictures.draw_stage(kPictureWidth, kPictureHeight, platform::kOpaqueWhite);
    std::vector<uint8_t> bytes = platform_.pictures.encode_jpeg(picture, kJpegQuality);
    if (bytes.empty()) return;  // the encoder failed and has said why; an empty file helps no one

    fr = platform_.files.create_handle();
    if (platform_.files.permission_status() == platform::Permission::Granted) {
        fr->save(std::move(bytes), kPictureName);
        return;
    }
    // The answer may come after this screen is gone: the callback holds only this save's bytes
    // and a weak reference to its own handle (which owns the callback, so a strong one would
    // never be freed).
    std::weak_ptr<platform::FileSaveHandle> handle = fr;
    fr->on_permission_result([handle, bytes = std::move(bytes)](platform::Permission answer) {
        if (answer != platform::Permission::Granted) return;
        if (auto h = handle.lock()) h->save(bytes, kPictureName);
    });
    try {
        fr->request_permission();
    } catch (...) {
        // A failed request is ignored: the picture is saved only if a granted answer arrives.
    }
}

}  // namespace dressup
