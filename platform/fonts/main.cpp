// Build-time converter: reads gzipped PSF console fonts and writes a C++
// source with one 256-glyph table per font, indexed by code page 866 byte.
//
//   psf_fonts OUTPUT.cpp --font NAME HEIGHT CELL_WIDTH FILE... [--font ...]
//
// The FILEs of a font are searched in order for each character, through the
// Unicode table each PSF carries; the first file is the font proper, the
// others stand in for the glyphs it lacks. A file of another height is only a
// last resort and its glyph is scaled to HEIGHT. Every printable character
// (20h-FFh) must be found, else the build stops here naming it.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

struct PsfFont {
    std::string path;
    int height = 0;
    std::vector<std::vector<uint8_t>> glyphs;  // one byte per row, MSB leftmost
    std::map<char32_t, std::size_t> glyph_of;  // first glyph listed for a code point
    // Code points whose glyph is only a stand-in: the console fonts draw the
    // double-line frames ╔═╗ with the single-line glyphs ┌─┐ when they lack
    // them, listing the double-line code points after the glyph's own one.
    std::map<char32_t, bool> approximate;
};

// Box drawing, blocks and shades: the range where a glyph listed for several
// code points stands for the first of them only.
bool box_or_block(char32_t cp) {
    return cp >= 0x2500 && cp <= 0x259F;
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "psf_fonts: error: %s\n", message.c_str());
    std::exit(1);
}

std::vector<uint8_t> read_gzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");  // reads plain files as well
    if (file == nullptr) {
        fail("cannot open " + path +
             " (the console fonts come with the Debian package console-setup-linux; "
             "run scripts/install-deps)");
    }
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    for (;;) {
        const int n = gzread(file, buffer, sizeof buffer);
        if (n < 0) fail("cannot decompress " + path);
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
    }
    gzclose(file);
    return data;
}

uint32_t read_le32(const std::vector<uint8_t>& d, std::size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

PsfFont load_psf(const std::string& path) {
    const std::vector<uint8_t> d = read_gzip(path);
    PsfFont font;
    font.path = path;
    std::size_t glyph_count = 0;
    std::size_t glyph_bytes = 0;
    std::size_t offset = 0;
    bool has_table = false;
    bool psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        const uint8_t mode = d[2];
        glyph_count = (mode & 0x01) ? 512 : 256;
        glyph_bytes = d[3];
        font.height = d[3];
        has_table = (mode & 0x06) != 0;
        offset = 4;
    } else if (d.size() >= 32 && read_le32(d, 0) == 0x864AB572) {
        psf2 = true;
        offset = read_le32(d, 8);
        has_table = (read_le32(d, 12) & 0x01) != 0;
        glyph_count = read_le32(d, 16);
        glyph_bytes = read_le32(d, 20);
        font.height = static_cast<int>(read_le32(d, 24));
        const uint32_t width = read_le32(d, 28);
        if (width == 0 || width > 8)
            fail(path + ": only fonts 8 pixels wide or less are supported");
    } else {
        fail(path + " is not a PSF font");
    }
    if (font.height <= 0 || font.height > 32 ||
        glyph_bytes != static_cast<std::size_t>(font.height))
        fail(path + ": unexpected glyph size");
    if (offset + glyph_count * glyph_bytes > d.size()) fail(path + " is cut short");
    if (!has_table) fail(path + " has no Unicode table");
    for (std::size_t g = 0; g < glyph_count; ++g) {
        const uint8_t* rows = d.data() + offset + g * glyph_bytes;
        font.glyphs.emplace_back(rows, rows + glyph_bytes);
    }

    // Unicode table: per glyph a list of code points, then optional
    // sequences (combining forms, not needed here), then a terminator.
    std::size_t pos = offset + glyph_count * glyph_bytes;
    for (std::size_t g = 0; g < glyph_count && pos < d.size(); ++g) {
        bool in_sequence = false;
        bool box_seen = false;
        auto add = [&](char32_t u) {
            if (font.glyph_of.emplace(u, g).second)
                font.approximate[u] = box_or_block(u) && box_seen;
            box_seen = box_seen || box_or_block(u);
        };
        if (!psf2) {
            while (pos + 1 < d.size()) {
                const char32_t u = d[pos] | (d[pos + 1] << 8);
                pos += 2;
                if (u == 0xFFFF) break;
                if (u == 0xFFFE) in_sequence = true;
                if (!in_sequence) add(u);
            }
        } else {
            while (pos < d.size()) {
                const uint8_t b = d[pos];
                if (b == 0xFF) {
                    ++pos;
                    break;
                }
                if (b == 0xFE) {
                    in_sequence = true;
                    ++pos;
                    continue;
                }
                const std::string_view rest(reinterpret_cast<const char*>(d.data()) + pos,
                                            d.size() - pos);
                const platform::Utf8Step step = platform::decode_utf8_at(rest, 0);
                if (!step.valid) fail(path + ": bad UTF-8 in the Unicode table");
                if (!in_sequence) add(step.code_point);
                pos += step.length;
            }
        }
    }
    return font;
}

// The pictures the PC's character ROM shows for 01h-1Fh and 7Fh, with the
// look-alike code points some fonts list instead.
struct Picture {
    uint8_t byte;
    char32_t code_points[2];
};
constexpr Picture PICTURES[] = {
    {0x01, {0x263A, 0}},      {0x02, {0x263B, 0}}, {0x03, {0x2665, 0}}, {0x04, {0x2666, 0}},
    {0x05, {0x2663, 0}},      {0x06, {0x2660, 0}}, {0x07, {0x2022, 0}}, {0x08, {0x25D8, 0}},
    {0x09, {0x25CB, 0}},      {0x0A, {0x25D9, 0}}, {0x0B, {0x2642, 0}}, {0x0C, {0x2640, 0}},
    {0x0D, {0x266A, 0}},      {0x0E, {0x266B, 0}}, {0x0F, {0x263C, 0}}, {0x10, {0x25BA, 0x25B6}},
    {0x11, {0x25C4, 0x25C0}}, {0x12, {0x2195, 0}}, {0x13, {0x203C, 0}}, {0x14, {0x00B6, 0}},
    {0x15, {0x00A7, 0}},      {0x16, {0x25AC, 0}}, {0x17, {0x21A8, 0}}, {0x18, {0x2191, 0}},
    {0x19, {0x2193, 0}},      {0x1A, {0x2192, 0}}, {0x1B, {0x2190, 0}}, {0x1C, {0x221F, 0}},
    {0x1D, {0x2194, 0}},      {0x1E, {0x25B2, 0}}, {0x1F, {0x25BC, 0}}, {0x7F, {0x2302, 0}},
};

std::vector<char32_t> code_points_of(uint8_t byte) {
    for (const Picture& p : PICTURES) {
        if (p.byte == byte) {
            std::vector<char32_t> list{p.code_points[0]};
            if (p.code_points[1] != 0) list.push_back(p.code_points[1]);
            return list;
        }
    }
    if (byte < 0x20) return {};
    return {platform::CP866_TO_UNICODE[byte]};
}

// Space and the non-breaking space are blank by nature; any other blank
// glyph is a hole in the font's table and is looked up further.
bool blank_by_nature(uint8_t byte) {
    return byte == 0x20 || byte == 0xFF;
}

bool is_blank(const std::vector<uint8_t>& rows) {
    for (uint8_t r : rows) {
        if (r != 0) return false;
    }
    return true;
}

std::vector<uint8_t> scaled(const std::vector<uint8_t>& rows, int height) {
    std::vector<uint8_t> out(static_cast<std::size_t>(height));
    const int from = static_cast<int>(rows.size());
    for (int r = 0; r < height; ++r) out[r] = rows[static_cast<std::size_t>(r * from / height)];
    return out;
}

struct FontJob {
    std::string name;
    int height = 0;
    int cell_width = 0;
    std::vector<std::string> files;
};

std::string hex2(unsigned v) {
    char s[8];
    std::snprintf(s, sizeof s, "%02Xh", v);
    return s;
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void convert(const FontJob& job, std::string& out) {
    std::vector<PsfFont> fonts;
    for (const std::string& f : job.files) fonts.push_back(load_psf(f));
    if (fonts.front().height != job.height)
        fail(job.files.front() + " is not " + std::to_string(job.height) + " rows high");

    std::vector<uint8_t> table;
    std::string notes;
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        std::vector<uint8_t> rows(static_cast<std::size_t>(job.height), 0);
        bool found = false;
        // Genuine glyphs of every file first; a stand-in glyph only when no
        // file has the real one.
        for (int pass = 0; pass < 2 && !found; ++pass) {
            const bool accept_stand_in = pass == 1;
            for (std::size_t f = 0; f < fonts.size() && !found; ++f) {
                for (char32_t cp : code_points_of(byte)) {
                    const auto it = fonts[f].glyph_of.find(cp);
                    if (it == fonts[f].glyph_of.end()) continue;
                    if (fonts[f].approximate[cp] && !accept_stand_in) continue;
                    const std::vector<uint8_t>& glyph = fonts[f].glyphs[it->second];
                    if (is_blank(glyph) && !blank_by_nature(byte)) continue;
                    const bool same_size = fonts[f].height == job.height;
                    rows = same_size ? glyph : scaled(glyph, job.height);
                    found = true;
                    if (f != 0 || accept_stand_in) {
                        char u[16];
                        std::snprintf(u, sizeof u, "U+%04X", static_cast<unsigned>(cp));
                        notes += "//   " + hex2(byte) + " " + u + " from " +
                                 base_name(fonts[f].path) + (same_size ? "" : " (scaled)") +
                                 (accept_stand_in ? " (stand-in glyph)" : "") + "\n";
                    }
                    break;
                }
            }
        }
        if (!found && byte >= 0x20) {
            char u[16];
            std::snprintf(u, sizeof u, "U+%04X", static_cast<unsigned>(code_points_of(byte)[0]));
            fail(job.name + ": no glyph for code page 866 byte " + hex2(byte) + " (" + u +
                 ") in any of the given fonts");
        }
        if (!found && byte != 0)
            notes += "//   " + hex2(byte) + " blank: no font has its picture\n";
        table.insert(table.end(), rows.begin(), rows.end());
    }

    out += "\n// " + job.name + ": " + base_name(job.files.front());
    out += notes.empty() ? ", every glyph its own.\n" : "; glyphs it lacks:\n" + notes;
    out += "static const uint8_t " + job.name + "_ROWS[256 * " + std::to_string(job.height) +
           "] = {\n";
    for (int b = 0; b < 256; ++b) {
        out += "    ";
        for (int r = 0; r < job.height; ++r) {
            char s[8];
            std::snprintf(s, sizeof s, "0x%02X,",
                          table[static_cast<std::size_t>(b * job.height + r)]);
            out += s;
        }
        out += "  // " + hex2(static_cast<unsigned>(b)) + "\n";
    }
    out += "};\n";
    out += "const BitmapFont " + job.name + " = {8, " + std::to_string(job.height) + ", " +
           std::to_string(job.cell_width) + ", " + job.name + "_ROWS};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) fail("usage: psf_fonts OUTPUT.cpp --font NAME HEIGHT CELL_WIDTH FILE...");
    const std::string output = argv[1];
    std::vector<FontJob> jobs;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--font") == 0) {
            if (i + 3 >= argc) fail("--font needs NAME HEIGHT CELL_WIDTH");
            FontJob job;
            job.name = argv[i + 1];
            job.height = std::atoi(argv[i + 2]);
            job.cell_width = std::atoi(argv[i + 3]);
            if (job.height <= 0 || job.height > 32 || job.cell_width < 8 || job.cell_width > 9)
                fail("bad size for " + job.name);
            jobs.push_back(job);
            i += 3;
        } else if (jobs.empty()) {
            fail(std::string("font file before --font: ") + argv[i]);
        } else {
            jobs.back().files.push_back(argv[i]);
        }
    }
    for (const FontJob& job : jobs) {
        if (job.files.empty()) fail(job.name + " has no font files");
    }

    std::string out =
        "// Generated by platform/fonts/main.cpp from the console fonts; do not edit.\n"
        "#include \"platform/font.h\"\n\n"
        "namespace platform {\n";
    for (const FontJob& job : jobs) convert(job, out);
    out += "\n}  // namespace platform\n";

    // Written whole into a temporary file and renamed, so an interrupted build
    // never leaves a half table behind that looks up to date.
    const std::string temporary = output + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) fail("cannot write " + temporary);
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (std::fclose(file) != 0 || !written) fail("cannot write " + temporary);
    if (std::rename(temporary.c_str(), output.c_str()) != 0) fail("cannot rename to " + output);
    return 0;
}
