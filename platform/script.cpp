/*
 * Turns the text of an input script into a list of commands, and maps key names and characters to
 * scan codes. script_parse goes through the source line by line, splits each line into words,
 * picks the command by its first word (or the second after "now") and checks the arguments with
 * the small parsers above it. It stops at the first bad line with a message that carries the line
 * number. Words are views into the source, so whatever a command keeps is copied into a string or
 * a number.
 */
#include "platform/script.h"

#include <cctype>
#include <charconv>

#include "platform/keyboard.h"
#include "platform/printable_text.h"
#include "platform/text.h"

namespace platform {

namespace {

struct KeyName {
    const char* name;
    uint8_t scan_code;
};

// Names are looked up in lower case, so entries must be lower case. F11 and F12 stand here because
// their codes do not follow on from F10 (0x44); F1 to F10 are computed in script_key_scan_code.
constexpr KeyName KEY_NAMES[] = {
    {"esc", 0x01},    {"enter", 0x1C},   {"tab", 0x0F},  {"backspace", 0x0E}, {"space", 0x39},
    {"left", 0x4B},   {"right", 0x4D},   {"up", 0x48},   {"down", 0x50},      {"home", 0x47},
    {"end", 0x4F},    {"pgup", 0x49},    {"pgdn", 0x51}, {"ins", 0x52},       {"del", 0x53},
    {"kpplus", 0x4E}, {"kpminus", 0x4A}, {"f11", 0x57},  {"f12", 0x58},
};

// Letters in alphabetical order as set-1 scan codes.
constexpr uint8_t LETTER_SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters: tolower is undefined for the negative values a signed
    // char gives for bytes from 0x80 up.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Splits at runs of white space and never yields an empty word, so callers may look at a word's
// first character. The views are valid only as long as the text behind s.
std::vector<std::string_view> split_words(std::string_view s) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        size_t start = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

bool parse_number(std::string_view word, uint32_t limit, uint32_t& value) {
    if (word.empty()) return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be the number: "12ms" stops early and is refused, as are a sign and a
    // value too big for 32 bits. The limit itself is allowed.
    return ec == std::errc() && end == word.data() + word.size() && value <= limit;
}

bool parse_button(std::string_view word, MouseButton& button) {
    // On an unknown word button keeps its value.
    std::string w = lower(word);
    if (w == "left")
        button = MouseButton::left;
    else if (w == "right")
        button = MouseButton::right;
    else if (w == "middle")
        button = MouseButton::middle;
    else
        return false;
    return true;
}

// Adds its bit to mods, so several words combine and a repeated one changes nothing.
bool parse_modifier(std::string_view word, uint8_t& mods) {
    std::string w = lower(word);
    if (w == "shift")
        mods |= SCRIPT_MOD_SHIFT;
    else if (w == "rshift")
        mods |= SCRIPT_MOD_RSHIFT;
    else if (w == "ctrl")
        mods |= SCRIPT_MOD_CTRL;
    else if (w == "alt")
        mods |= SCRIPT_MOD_ALT;
    else
        return false;
    return true;
}

}  // namespace

// Returns 0 for an unknown name, which script_parse takes as an error; no entry may use 0 as its
// code.
uint8_t script_key_scan_code(std::string_view name) {
    std::string n = lower(name);
    for (const KeyName& k : KEY_NAMES)
        if (n == k.name) return k.scan_code;
    if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') return LETTER_SCAN[n[0] - 'a'];
    // The digit row runs 1 to 9 and then 0, so "3" gives 0x02 + 2 = 0x04, and "0" needs its own
    // line after 9 (0x0A).
    if (n.size() == 1 && n[0] >= '1' && n[0] <= '9') return static_cast<uint8_t>(0x02 + n[0] - '1');
    if (n == "0") return 0x0B;
    // A lone "f" was already taken as a letter. "f5" gives 0x3B + 5 - 1 = 0x3F; "f0" and "f13"
    // fall through to 0.
    if (n.size() >= 2 && n[0] == 'f') {
        uint32_t f = 0;
        if (parse_number(std::string_view(n).substr(1), 10, f) && f >= 1)
            return static_cast<uint8_t>(0x3B + f - 1);
    }
    return 0;
}

// Finds the key by trying key_character on each code below 0x3A, so the mapping follows that
// function and needs no second table. Characters outside 0x20-0x7F, apart from the line ends, give
// an empty TypedKey.
TypedKey script_key_for_character(uint8_t cp866) {
    if (cp866 == '\n' || cp866 == '\r') return TypedKey{scan::ENTER, false};
    if (cp866 >= 0x80 || cp866 < 0x20) return TypedKey{};
    // Without shift first, so that shift is asked for only when no plain key gives the character.
    for (uint8_t sc = 1; sc < 0x3A; ++sc) {
        if (key_character(sc, 0) == cp866) return TypedKey{sc, false};
    }
    for (uint8_t sc = 1; sc < 0x3A; ++sc) {
        if (key_character(sc, SHIFT_LEFT) == cp866) return TypedKey{sc, true};
    }
    return TypedKey{};
}

// Clears commands first. On failure it keeps those of the lines before the bad one, so the caller
// must look at the result before using them.
bool script_parse(std::string_view source, std::vector<ScriptCommand>& commands,
                  std::string& error) {
    commands.clear();
    int line_number = 0;
    size_t pos = 0;
    // With <= an empty source still makes one pass, as does the empty rest after a final newline;
    // both end at the blank-line check.
    while (pos <= source.size()) {
        size_t eol = source.find('\n', pos);
        if (eol == std::string_view::npos) eol = source.size();
        std::string_view line = source.substr(pos, eol - pos);
        pos = eol + 1;
        ++line_number;
        // Accepts files with CR LF line ends; otherwise the CR would become part of the text of
        // type.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto fail = [&](const std::string& why) {
            // `why` repeats the script's words.
            error = "line " + std::to_string(line_number) + ": " + printable_text(why);
            return false;
        };

        // The command word (after an optional "now") decides whether a
        // '#' ends the line: the text of `type` is taken as it stands.
        std::vector<std::string_view> head = split_words(line);
        if (head.empty() || head[0][0] == '#') {
            if (eol == source.size()) break;
            continue;
        }
        ScriptCommand cmd;
        cmd.line = line_number;
        size_t word = 0;
        if (lower(head[0]) == "now") {
            cmd.now = true;
            word = 1;
            // Checked before head[word] is read below, as word is now 1.
            if (head.size() < 2) return fail("\"now\" needs a command after it");
        }
        const std::string name = lower(head[word]);
        if (name == "type") {
            // The rest of the line after "type" and one space.
            size_t at = line.find(head[word]) + head[word].size();
            // Skips just one separator, so further spaces belong to the text: "type  hi" types a
            // space and then "hi". A bare "type" gives an empty text.
            if (at < line.size()) ++at;
            std::string_view text = line.substr(std::min(at, line.size()));
            if (!cp866_encodable(text)) return fail("text has characters code page 866 lacks");
            cmd.op = ScriptOp::type;
            cmd.text = std::string(text);
            commands.push_back(cmd);
            if (eol == source.size()) break;
            continue;
        }
        std::string_view body = line;
        // Cuts at a '#' even inside a word: "shot a#b" names the file "a".
        size_t hash = body.find('#');
        if (hash != std::string_view::npos) body = body.substr(0, hash);
        std::vector<std::string_view> w = split_words(body);
        std::vector<std::string_view> args(w.begin() + static_cast<long>(word) + 1, w.end());
        uint32_t a = 0;
        uint32_t b = 0;
        if (name == "idle" || name == "end") {
            // "end" does not stop the parser: the lines after it are still checked and added.
            if (!args.empty()) return fail("\"" + name + "\" takes no arguments");
            cmd.op = name == "idle" ? ScriptOp::idle : ScriptOp::end;
        } else if (name == "sleep") {
            // The count is tested before args[0] is read. The limit is 24 hours in milliseconds.
            if (args.size() != 1 || !parse_number(args[0], 86400000, a))
                return fail("sleep needs a number of milliseconds");
            cmd.op = ScriptOp::sleep;
            cmd.ms = a;
        } else if (name == "move" || name == "click") {
            if (args.size() < 2 || !parse_number(args[0], 639, a) || !parse_number(args[1], 479, b))
                return fail(name + " needs X (0-639) and Y (0-479)");
            cmd.op = name == "move" ? ScriptOp::move : ScriptOp::click;
            cmd.x = static_cast<int>(a);
            cmd.y = static_cast<int>(b);
            // At least two arguments are certain here, so only surplus ones are left to refuse; a
            // third can then belong only to click.
            if (name == "move" && args.size() != 2) return fail("move takes X and Y only");
            if (name == "click" && args.size() > 3) return fail("click takes X, Y and a button");
            if (args.size() == 3 && !parse_button(args[2], cmd.button))
                return fail("unknown button \"" + std::string(args[2]) + "\"");
        } else if (name == "down" || name == "up") {
            cmd.op = name == "down" ? ScriptOp::down : ScriptOp::up;
            if (args.size() > 1) return fail(name + " takes at most a button");
            // Without a button word, cmd.button keeps the default it was made with.
            if (args.size() == 1 && !parse_button(args[0], cmd.button))
                return fail("unknown button \"" + std::string(args[0]) + "\"");
        } else if (name == "key" || name == "hold") {
            cmd.op = name == "key" ? ScriptOp::key : ScriptOp::hold;
            if (args.empty()) return fail(name + " needs a key name");
            cmd.scan_code = script_key_scan_code(args[0]);
            if (cmd.scan_code == 0) return fail("unknown key \"" + std::string(args[0]) + "\"");
            // Index of the first modifier. In "hold left 500 shift" the key is argument 0 and the
            // time argument 1, so modifiers start at 2; for key they start at 1.
            size_t next = 1;
            if (cmd.op == ScriptOp::hold) {
                if (args.size() < 2 || !parse_number(args[1], 86400000, a))
                    return fail("hold needs a key and a number of milliseconds");
                cmd.ms = a;
                next = 2;
            }
            for (size_t i = next; i < args.size(); ++i)
                if (!parse_modifier(args[i], cmd.modifiers))
                    return fail("unknown modifier \"" + std::string(args[i]) + "\"");
        } else if (name == "shot") {
            if (args.size() != 1) return fail("shot needs one file name");
            cmd.op = ScriptOp::shot;
            // The name is one word and so cannot contain spaces; its case is kept, unlike that of
            // command words.
            cmd.text = std::string(args[0]);
        } else {
            return fail("unknown command \"" + std::string(head[word]) + "\"");
        }
        // Reached only when all checks of the line have passed, so a refused line adds no
        // half-filled command.
        commands.push_back(cmd);
        if (eol == source.size()) break;
    }
    return true;
}

}  // namespace platform
