// dollhouse-music [--serial N] TUNE OUT.ogg
// Reads a tune's note data and writes it as a seamlessly looping Ogg Vorbis track.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/file_write.h"
#include "platform/printable.h"
#include "tools/music/ogg_vorbis.h"
#include "tools/music/synth.h"
#include "tools/music/tune.h"

namespace {

int usage() {
    std::cerr << "usage: dollhouse-music [--serial N] TUNE OUT.ogg\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int serial = 1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--serial" && i + 1 < argc) {
            try {
                serial = std::stoi(argv[++i]);
            } catch (const std::exception&) {
                return usage();
            }
        } else if (arg.starts_with("--")) {
            return usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) return usage();
    const std::string& source = files[0];
    const std::filesystem::path target = files[1];

    const std::string shown = platform::printable(source, platform::kShownBytes);
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << shown << ": cannot read\n";
        return 2;
    }
    // One byte past the limit tells a tune that is too long from one that just fits.
    std::string text(music::kMaxTuneBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (in.bad()) {
        std::cerr << shown << ": cannot read\n";
        return 2;
    }
    if (text.size() > music::kMaxTuneBytes) {
        std::cerr << shown << ": longer than a tune may be, " << music::kMaxTuneBytes << " bytes\n";
        return 1;
    }
    music::Tune tune;
    music::ParseError error;
    if (!music::parse_tune(text, tune, error)) {
        std::cerr << shown << ":" << error.line << ": " << error.message << "\n";
        return 1;
    }

    music::Encoding encoding;
    encoding.serial = serial;
    encoding.comments = {{"TITLE", tune.title}, {"KEY", tune.key}};
    const auto bytes = music::encode_ogg_vorbis(music::render(tune), encoding);
    if (bytes.empty()) {
        std::cerr << shown << ": the encoder refused the settings\n";
        return 1;
    }

    // Through the one writer: a failed write leaves no broken track, and only a regular file or
    // a missing name is ever written.
    if (const auto written = platform::write_file(target, bytes); !written.ok()) {
        std::cerr << platform::printable(written.error) << "\n";
        return 2;
    }
    return 0;
}
