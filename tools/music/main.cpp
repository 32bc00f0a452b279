// dollhouse-music [--serial N] TUNE OUT.ogg
// Reads a tune's note data and writes it as a seamlessly looping Ogg Vorbis track.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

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

    // Written beside the target and renamed into place: a failed write leaves no broken track.
    std::filesystem::path temporary = target;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush()) {
            std::cerr << target.string() << ": cannot write\n";
            out.close();
            std::remove(temporary.c_str());
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::cerr << target.string() << ": cannot write: " << ec.message() << "\n";
        std::filesystem::remove(temporary, ec);
        return 1;
    }
    return 0;
}
