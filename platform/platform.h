#pragma once
// Everything the game logic stands on, handed to DollMenu at launch. Each back end (desktop,
// headless) fills this in with its own implementations.

#include "platform/call_log.h"
#include "platform/event_queue.h"
#include "platform/loader.h"
#include "platform/picture.h"
#include "platform/scene/stage.h"
#include "platform/services.h"

namespace platform {

struct Platform {
    Stage& stage;
    EventQueue& events;
    PackageSource& packages;
    SoundMixer& sound;
    AdvertService& adverts;
    Lifecycle& lifecycle;
    const OsQuery& os;
    RandomSource& random;
    FileSaver& files;
    PictureService& pictures;
    CallLog& log;
};

}  // namespace platform
