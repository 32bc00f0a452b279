// dollhouse-music [--serial N] TUNE OUT.ogg
// Reads a tune's note data and writes it as a seamlessly looping Ogg Vorbis track.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/file_write.h"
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

    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << source << ": cannot read\n";
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    music::Tune tune;
    music::ParseError error;
    if (!music::parse_tune(text.str(), tune, error)) {
        std::cerr << source << ":" << error.line << ": " << error.message << "\n";
        return 1;
    }

    music::Encoding encoding;
    encoding.serial = serial;
    encoding.comments = {{"TITLE", tune.title}, {"KEY", tune.key}};
    const auto bytes = music::encode_ogg_vorbis(music::render(tune), encoding);
    if (bytes.empty()) {
        std::cerr << source << ": the encoder refused the settings\n";
        return 1;
    }

    // Through the one writer: a failed write leaves no broken track, and only a regular file or
    // a missing name is ever written.
    if (const auto written = platform::write_file(target, bytes); !written.ok()) {
        std::cerr << written.error << "\n";
        return 2;
    }
    return 0;
}
