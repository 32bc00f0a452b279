#pragma once
// Encodes samples as an Ogg Vorbis file. Output depends only on the samples, the serial number
// and the comments: no clock, no random stream serial, so the same tune gives the same bytes.

#include <string>
#include <utility>
#include <vector>

#include "tools/music/synth.h"

namespace music {

struct Encoding {
    float quality = 0.2f;                                       // libvorbis VBR quality, -0.1 .. 1
    int serial = 1;                                             // the Ogg stream's serial number
    std::vector<std::pair<std::string, std::string>> comments;  // TITLE, ...
};

// Returns the bytes of a complete Ogg Vorbis file, or an empty vector when libvorbis refuses
// the settings.
std::vector<unsigned char> encode_ogg_vorbis(const Audio& audio, const Encoding& encoding);

}  // namespace music
