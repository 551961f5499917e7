#include "tools/render.h"

#include "platform/font.h"

namespace tools {

namespace {

constexpr uint8_t BLUE = 1, BLACK = 0, WHITE = 15, LETTER = 10;
constexpr int LEFT = 24;             // the letters' column
constexpr int HEIGHT = 40, GAP = 8;  // a strip and the space below it
constexpr int TRACE_INSET = 4;       // the trace's high and low rows inside its strip

}  // namespace

TraceImage render_traces(const std::vector<uint8_t>& samples, unsigned channels,
                         const std::vector<std::string>& names, bool zoom) {
    const int cell = zoom ? 4 : 2;
    TraceImage img;
    img.width = LEFT + static_cast<int>(samples.size()) * cell + GAP;
    img.height = GAP + static_cast<int>(channels) * (HEIGHT + GAP);
    img.pixels.assign(static_cast<size_t>(img.width) * img.height, BLUE);
    const auto put = [&](int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < img.width && y < img.height)
            img.pixels[static_cast<size_t>(y) * img.width + x] = c;
    };
    const platform::BitmapFont& font = platform::FONT_8X14;
    for (unsigned ch = 0; ch < channels; ++ch) {
        const int top = GAP + static_cast<int>(ch) * (HEIGHT + GAP);
        for (int y = top; y < top + HEIGHT; ++y)
            for (int x = LEFT; x < LEFT + static_cast<int>(samples.size()) * cell; ++x)
                put(x, y, BLACK);
        // The letter, centred on the strip.
        const std::string name = ch < names.size() ? names[ch] : std::string(1, char('A' + ch));
        const uint8_t letter = static_cast<uint8_t>(name.empty() ? '?' : name[0]);
        for (int gy = 0; gy < font.height; ++gy)
            for (int gx = 0; gx < font.cell_width; ++gx)
                if (font.cell_pixel(letter, gx, gy)) put(8 + gx, top + HEIGHT / 2 - 7 + gy, LETTER);
        const int high = top + TRACE_INSET, low = top + HEIGHT - 1 - TRACE_INSET;
        for (size_t k = 0; k < samples.size(); ++k) {
            const bool level = (samples[k] >> ch) & 1;
            const int x = LEFT + static_cast<int>(k) * cell;
            if (k > 0 && level != (((samples[k - 1] >> ch) & 1) != 0))
                for (int y = high; y <= low; ++y) put(x, y, WHITE);
            for (int dx = 0; dx < cell; ++dx) put(x + dx, level ? high : low, WHITE);
        }
    }
    return img;
}

}  // namespace tools
