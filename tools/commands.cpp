/*
 * Picks the command named by the first argument and hands it the command line. One table drives
 * the lookup, the list in the general usage and the names offered for an unknown command, so a new
 * row reaches all three. kvtool_main answers the general help and version requests itself; a
 * command's own options, --help included, are left to its entry function.
 */
#include "tools/commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/version.h"
#include "tools/args.h"

namespace tools {

namespace {

const Command COMMAND_TABLE[] = {
    {"decode", decode_main, "decode a capture into a log, as the analyser's decoder does",
     &DECODE_USAGE},
    {"search", search_main,
     "find a NAK, \"ERR\" or an address in a capture, with grep's exit codes", &SEARCH_USAGE},
    {"convert", convert_main, "convert between raw captures, VCD, sigrok sessions (.sr) and CSV",
     &CONVERT_USAGE},
    {"render", render_main, "draw the traces of a capture as a PNG", &RENDER_USAGE},
    {"info", info_main, "length, recorded length and per channel edges, pulses, frequency",
     &INFO_USAGE},
    {"image", image_main, "a serial memory's contents from its traffic, for a chip programmer",
     &IMAGE_USAGE},
    {"record", record_main, "record from the probe as the analyser does, of any length, headless",
     &RECORD_USAGE},
    {"ports", ports_main, "the parallel and serial ports of this machine and who may use them",
     &PORTS_USAGE},
};

std::string usage_text() {
    std::string text = "usage: kvtool COMMAND [OPTIONS] ARGS\n\n";
    for (const Command& c : COMMAND_TABLE) {
        // Holds 127 characters: 11 go to the indent, the padded name and a space, one to the
        // newline, so a summary may have up to 115. A longer one would be cut and lose its
        // newline, and a name of over 8 characters shifts its summary out of the column.
        char line[128];
        std::snprintf(line, sizeof line, "  %-8s %s\n", c.name, c.summary);
        text += line;
    }
    text +=
        "\nkvtool COMMAND --help (or kvtool help COMMAND) tells more, kvtool help match the\n"
        "words of search's --match; kvtool --version (-V) prints the version. Exit\n"
        "status: 0 done, 1 a bad file or device, 2 bad usage (search: 1 when nothing\n"
        "matched).\n"
        "A number may end in k, M or G: 1000, 1000000, 1000000000 times (--rate 24M,\n"
        "--samples 10k); in a size in bytes 1024, 1048576, 1073741824 times (--size 2M is\n"
        "2097152).\n";
    return text;
}

std::string unknown_command(const std::string& name) {
    std::vector<std::string> names;
    for (const Command& c : COMMAND_TABLE) names.push_back(c.name);
    return unknown_choice("command", name, names);
}

// Matches the exact name, case included. The pointer is into the static table, so it stays valid;
// nullptr means no such command.
const Command* find_command(const char* name) {
    for (const Command& c : COMMAND_TABLE)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

}  // namespace

std::span<const Command> commands() {
    return COMMAND_TABLE;
}

int kvtool_main(int argc, char** argv) {
    const std::string usage = usage_text();
    // Must come before argv[1] is read as a command.
    if (argc < 2) return usage_error(usage, "no command");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || (command == "help" && argc == 2))
        return std::fputs(usage.c_str(), stdout), EXIT_OK;
    // The version is joined to the text at compile time, so LA_SUITE_VERSION has to be a string
    // literal.
    if (command == "--version" || command == "-V")
        return std::fputs("kvtool " LA_SUITE_VERSION "\n", stdout), EXIT_OK;
    if (command == "help") {
        // argv[2] exists here: a bare `help` has already returned above.
        const std::string about = argv[2];
        if (about == "--help" || about == "-h") return std::fputs(usage.c_str(), stdout), EXIT_OK;
        if (argc > 3) return usage_error(usage, "help takes one command");
        // "match" is a help topic with no row in the table, so it is answered before the lookup.
        if (about == "match") return std::fputs(MATCH_HELP, stdout), EXIT_OK;
        // `kvtool help CMD` is `kvtool CMD --help`.
        const Command* c = find_command(argv[2]);
        if (c == nullptr) return usage_error(usage, unknown_command(argv[2]));
        // A writable array, since entry takes char** and a string literal cannot stand in for
        // char*.
        char help[] = "--help";
        // `kvtool help decode` becomes `kvtool decode --help`: three arguments, the closing
        // nullptr not counted, with the command's own starting at index 2.
        char* line[] = {argv[0], argv[2], help, nullptr};
        return c->entry(3, line, 2);
    }
    const Command* c = find_command(command.c_str());
    if (c == nullptr) return usage_error(usage, unknown_command(command));
    return c->entry(argc, argv, 2);
}

}  // namespace tools
