// The catalogue printed for other tools (kavelo --catalogue): the pictures of
// a directory with their records, merged with GIF.DTA and GIF.DTX exactly as
// the program merges them, as tab-separated lines or as JSON, in UTF-8.
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "machine/codepage437.h"
#include "machine/dos.h"
#include "machine/settings.h"
#include "shell/shell.h"

namespace shell {
namespace {

bool IsControl(uint8_t byte) {
    return byte < 0x20 || byte == 0x7F;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || IsControl(uint8_t(text.back())))) {
        text.remove_suffix(1);
    }
    return text;
}

// Catalogue text is code page 437; control bytes (tabs among them) become
// blanks rather than the symbols the screen shows for them.
std::string FromCodePage437(std::string_view text) {
    std::string out;
    for (const char c : TrimTrailingBlanks(text)) {
        platform::AppendUtf8(out, IsControl(uint8_t(c)) ? uint8_t(' ') : uint8_t(c));
    }
    return out;
}

// The length of the valid UTF-8 sequence at `at`, 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(at);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || at + length > text.size()) return 0;
    if (length == 1) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    const uint8_t second = byte(at + 1);
    if (lead == 0xE0 && second < 0xA0) return 0;
    if (lead == 0xED && second >= 0xA0) return 0;
    if (lead == 0xF0 && second < 0x90) return 0;
    if (lead == 0xF4 && second >= 0x90) return 0;
    return length;
}

// A file name as the file system holds it, bytes that are no UTF-8 replaced
// by U+FFFD and control bytes by blanks, so that every line stays one line.
std::string FileNameText(std::string_view name) {
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = Utf8SequenceLength(name, at);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
        } else {
            out += IsControl(uint8_t(name[at])) ? std::string_view(" ") : name.substr(at, length);
            at += length;
        }
    }
    return out;
}

// Text already free of control bytes, as a JSON string.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

struct PictureReport {
    std::string file, name, description;
    int width = 0, height = 0, colours = 0;
};

PictureReport ReportOf(int position) {
    const kavelo::CatalogueEntry& record = Catalogue[position];
    PictureReport report;
    report.file = FileNameText(RealPictureName(position));
    report.name = FromCodePage437(PictureList[position].View());
    report.description = FromCodePage437(record.description.View());
    report.width = record.width;
    report.height = record.height;
    report.colours = record.colours;
    return report;
}

std::string TextLine(const PictureReport& r) {
    return r.file + '\t' + r.name + '\t' + std::to_string(r.width) + '\t' +
           std::to_string(r.height) + '\t' + std::to_string(r.colours) + '\t' + r.description +
           '\n';
}

std::string JsonObject(const PictureReport& r) {
    return "{\"file\":" + JsonString(r.file) + ",\"name\":" + JsonString(r.name) +
           ",\"width\":" + std::to_string(r.width) + ",\"height\":" + std::to_string(r.height) +
           ",\"colors\":" + std::to_string(r.colours) +
           ",\"description\":" + JsonString(r.description) + "}";
}

int ReportFailure(std::string_view what) {
    platform::dos::WriteStandardError("kavelo: " + std::string(what) + "\n");
    return 1;
}

}  // namespace

int PrintCatalogue(bool json) {
    if (!EnterGivenDirectory()) {
        return ReportFailure("cannot enter the directory " + platform::TheSettings.directory);
    }
    ReadCatalogue();
    // The names the scan gave may not be those the name file keeps: said, and
    // the catalogue printed all the same.
    if (platform::dos::NameFileState() != platform::dos::NameFileStatus::Read) {
        platform::dos::WriteStandardError("kavelo: " + std::string(NotSavedReason()) + "\n");
    }
    std::string out = json ? "[" : "";
    for (int i = 1; i <= PictureCount; ++i) {
        const PictureReport report = ReportOf(i);
        if (json) {
            out += (i > 1 ? ",\n " : "\n ") + JsonObject(report);
        } else {
            out += TextLine(report);
        }
    }
    if (json) out += PictureCount > 0 ? "\n]\n" : "]\n";
    if (!platform::dos::WriteStandardOutput(out)) {
        return ReportFailure("cannot write to standard output: " +
                             std::string(std::strerror(errno)));
    }
    return 0;
}

}  // namespace shell
