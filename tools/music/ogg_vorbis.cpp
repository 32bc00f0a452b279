// The libvorbisenc encode loop: headers first, then blocks of samples, each page appended.
#include "tools/music/ogg_vorbis.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace music {
namespace {

// Turns two channels of samples into an Ogg Vorbis stream held in memory. The encoder state is set
// up first, then three header packets are written and flushed onto their own pages. Samples follow
// block by block, and after each block the finished packets are packed into pages and copied to
// the output. A zero-length write at the end releases what the encoder still holds.
void append(std::vector<unsigned char>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Owns the libvorbis and libogg state of one encode, released in reverse order.
struct Encoder {
    ogg_stream_state stream{};
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    // Set after the matching init calls, so that an early return, as when the settings are
    // refused, clears only info and comment.
    bool dsp_ready = false, stream_ready = false;

    Encoder() {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~Encoder() {
        if (stream_ready) ogg_stream_clear(&stream);
        if (dsp_ready) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    // libvorbis links these structs by raw pointers (dsp to info, block to dsp), so a copy would
    // point into the old object and free the same memory twice.
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Moves every finished packet into pages; `flush` forces out a partial last page.
    void drain(std::vector<unsigned char>& out) {
        ogg_packet packet;
        // One block of input may give no packet or several, hence loops rather than single calls.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&stream, &page)) append(out, page);
            }
        }
    }
};

}  // namespace

std::vector<unsigned char> encode_ogg_vorbis(const Audio& audio, const Encoding& encoding) {
    std::vector<unsigned char> out;
    Encoder e;
    if (vorbis_encode_init_vbr(&e.info, 2, audio.rate, encoding.quality) != 0) return {};
    for (const auto& [tag, value] : encoding.comments)
        vorbis_comment_add_tag(&e.comment, tag.c_str(), value.c_str());
    vorbis_analysis_init(&e.dsp, &e.info);
    vorbis_block_init(&e.dsp, &e.block);
    e.dsp_ready = true;
    ogg_stream_init(&e.stream, encoding.serial);
    e.stream_ready = true;

    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&e.stream, &header);
    ogg_stream_packetin(&e.stream, &comments);
    ogg_stream_packetin(&e.stream, &codebooks);
    // The audio starts on a fresh page, as the Vorbis mapping asks.
    ogg_page page;
    while (ogg_stream_flush(&e.stream, &page)) append(out, page);

    constexpr size_t kBlock = 1024;
    for (size_t at = 0; at < audio.left.size(); at += kBlock) {
        // 2500 samples go in as 1024, 1024 and 452. Only the left channel's length is read, so the
        // right must be at least as long. n is never 0 here, which would end the stream early.
        const size_t n = std::min(kBlock, audio.left.size() - at);
        float** buffer = vorbis_analysis_buffer(&e.dsp, int(n));
        std::copy_n(audio.left.begin() + at, n, buffer[0]);
        std::copy_n(audio.right.begin() + at, n, buffer[1]);
        vorbis_analysis_wrote(&e.dsp, int(n));
        e.drain(out);
    }
    vorbis_analysis_wrote(&e.dsp, 0);  // end of stream
    e.drain(out);
    while (ogg_stream_flush(&e.stream, &page)) append(out, page);
    return out;
}

}  // namespace music
