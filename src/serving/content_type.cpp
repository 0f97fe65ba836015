/*
 * Chooses the Content-Type of an asset response. sniff_content_type tries each entry of
 * BINARY_SIGNATURES in order, then each of TEXT_SIGNATURES, and returns the first type whose test
 * accepts the body, or an empty view. content_type_for_extension maps the text after the path's
 * last dot through EXTENSION_TYPES. content_type_for combines the two: a sniffed type wins unless
 * the path ends in ".svg", and the extension decides otherwise. All tables are constexpr and no
 * function keeps state.
 */
#include "serving/content_type.h"

#include <array>
#include <utility>

namespace kestrova::serving {

namespace {

using namespace std::string_view_literals;

// True only when `magic` occurs at exactly `offset`. The size check comes first, so an offset past
// the end yields false instead of letting substr throw. Example: a 10-byte body with offset 8 and
// a 4-byte magic needs 12 bytes and fails.
bool has_at(std::string_view body, std::size_t offset, std::string_view magic)
{
    return body.size() >= offset + magic.size() && body.substr(offset, magic.size()) == magic;
}

bool starts(std::string_view body, std::string_view magic)
{
    return body.starts_with(magic);
}

// ISO base media files: a box of type "ftyp" first, then the major brand.
bool ftyp_brand(std::string_view body, std::string_view brand)
{
    // The box type sits at offset 4 and the brand at offset 8. A brand shorter than four
    // characters matches by prefix, so "3gp" accepts any brand that begins with those three
    // characters.
    return has_at(body, 4, "ftyp"sv) && has_at(body, 8, brand);
}

bool riff(std::string_view body, std::string_view form)
{
    // The form is compared at offset 8, after the four-byte "RIFF" tag and a four-byte field that
    // is not checked.
    return starts(body, "RIFF"sv) && has_at(body, 8, form);
}

bool byte_at(std::string_view body, std::size_t offset, unsigned char value)
{
    // Compares as unsigned char, so values of 0x80 and above match whether or not char is signed.
    // An offset at or past the end gives false.
    return body.size() > offset && static_cast<unsigned char>(body[offset]) == value;
}

bool zip_with_first_name(std::string_view body, std::string_view name)
{
    // The first entry's name begins at offset 30 of a ZIP local file header, so the expected text
    // is looked for there. For the EPUB and OpenDocument entries, that text is the name "mimetype"
    // directly followed by its stored contents.
    return starts(body, "PK\x03\x04"sv) && has_at(body, 30, name);
}

// The table lambdas capture nothing, so each converts to the plain function pointer `matches`,
// which lets both signature arrays be constexpr.
struct Signature {
    std::string_view content_type;
    bool (*matches)(std::string_view body);
};

// Order matters where one format is a special case of another (EPUB before ZIP, CR2 before TIFF,
// Opus before Ogg). None of these matches text that starts like a script or a stylesheet.
constexpr Signature BINARY_SIGNATURES[] = {
    // Images.
    { "image/jpeg", [](auto b) { return starts(b, "\xFF\xD8\xFF"sv); } },
    { "image/jp2", [](auto b) { return starts(b, "\x00\x00\x00\x0C\x6A\x50\x20\x20\x0D\x0A\x87\x0A"sv); } },
    { "image/png", [](auto b) { return starts(b, "\x89PNG\r\n\x1A\n"sv); } },
    { "image/gif", [](auto b) { return starts(b, "GIF87a"sv) || starts(b, "GIF89a"sv); } },
    { "image/webp", [](auto b) { return riff(b, "WEBP"sv); } },
    { "image/x-canon-cr2", [](auto b) { return starts(b, "II*\x00"sv) && has_at(b, 8, "CR"sv); } },
    { "image/tiff", [](auto b) { return starts(b, "II*\x00"sv) || starts(b, "MM\x00*"sv); } },
    { "image/bmp",
        [](auto b) { return starts(b, "BM"sv) && b.size() >= 26 && has_at(b, 6, "\x00\x00\x00\x00"sv); } },
    { "image/vnd.ms-photo", [](auto b) { return starts(b, "II\xBC"sv); } },
    { "image/vnd.adobe.photoshop", [](auto b) { return starts(b, "8BPS\x00"sv); } },
    { "image/vnd.microsoft.icon", [](auto b) { return starts(b, "\x00\x00\x01\x00"sv); } },
    { "image/heif",
        [](auto b) {
            return ftyp_brand(b, "heic"sv) || ftyp_brand(b, "heix"sv) || ftyp_brand(b, "mif1"sv);
        } },
    { "image/avif", [](auto b) { return ftyp_brand(b, "avif"sv) || ftyp_brand(b, "avis"sv); } },
    { "image/jxl",
        [](auto b) {
            return starts(b, "\xFF\x0A"sv) || starts(b, "\x00\x00\x00\x0CJXL \x0D\x0A\x87\x0A"sv);
        } },
    { "image/x-exr", [](auto b) { return starts(b, "\x76\x2F\x31\x01"sv); } },
    { "image/vnd.djvu", [](auto b) { return starts(b, "AT&TFORM"sv) && has_at(b, 12, "DJV"sv); } },
    { "image/icns", [](auto b) { return starts(b, "icns"sv) && b.size() >= 8 && byte_at(b, 4, 0); } },

    // Video.
    { "video/x-m4v", [](auto b) { return ftyp_brand(b, "M4V"sv); } },
    { "video/quicktime",
        [](auto b) { return ftyp_brand(b, "qt  "sv) || has_at(b, 4, "moov"sv) || has_at(b, 4, "mdat"sv); } },
    { "video/3gpp", [](auto b) { return ftyp_brand(b, "3gp"sv); } },
    { "video/mp4",
        [](auto b) {
            return ftyp_brand(b, "isom"sv) || ftyp_brand(b, "iso2"sv) || ftyp_brand(b, "mp41"sv)
                || ftyp_brand(b, "mp42"sv) || ftyp_brand(b, "avc1"sv) || ftyp_brand(b, "dash"sv)
                || ftyp_brand(b, "MSNV"sv);
        } },
    { "video/webm",
        [](auto b) { return starts(b, "\x1A\x45\xDF\xA3"sv) && b.substr(0, 64).find("webm"sv) != b.npos; } },
    { "video/x-matroska", [](auto b) { return starts(b, "\x1A\x45\xDF\xA3"sv); } },
    { "video/x-msvideo", [](auto b) { return riff(b, "AVI "sv); } },
    { "video/x-ms-asf", [](auto b) { return starts(b, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv); } },
    { "video/mpeg",
        [](auto b) { return starts(b, "\x00\x00\x01\xBA"sv) || starts(b, "\x00\x00\x01\xB3"sv); } },
    { "video/x-flv", [](auto b) { return starts(b, "FLV\x01"sv); } },

    // Audio.
    { "audio/midi", [](auto b) { return starts(b, "MThd\x00\x00\x00\x06"sv); } },
    { "audio/mpeg",
        [](auto b) {
            // An ID3 tag counts only with a major version byte from 2 to 4 and a zero byte after
            // it. Otherwise the body must start with one of the three two-byte prefixes.
            return (starts(b, "ID3"sv) && b.size() >= 5 && b[3] >= 2 && b[3] <= 4 && b[4] == 0)
                || starts(b, "\xFF\xFB"sv) || starts(b, "\xFF\xF3"sv) || starts(b, "\xFF\xF2"sv);
        } },
    { "audio/x-m4a", [](auto b) { return ftyp_brand(b, "M4A "sv); } },
    { "audio/opus", [](auto b) { return starts(b, "OggS\x00"sv) && has_at(b, 28, "OpusHead"sv); } },
    { "audio/ogg", [](auto b) { return starts(b, "OggS\x00"sv); } },
    { "audio/x-flac", [](auto b) { return starts(b, "fLaC"sv); } },
    { "audio/x-wav", [](auto b) { return riff(b, "WAVE"sv); } },
    { "audio/amr", [](auto b) { return starts(b, "#!AMR\n"sv) || starts(b, "#!AMR-WB\n"sv); } },
    { "audio/aac", [](auto b) { return starts(b, "\xFF\xF1"sv) || starts(b, "\xFF\xF9"sv); } },
    { "audio/x-aiff",
        [](auto b) { return starts(b, "FORM"sv) && (has_at(b, 8, "AIFF"sv) || has_at(b, 8, "AIFC"sv)); } },
    { "audio/x-ape", [](auto b) { return starts(b, "MAC "sv) && byte_at(b, 5, 0x0F); } },
    { "audio/x-caf", [](auto b) { return starts(b, "caff\x00\x01"sv); } },
    { "audio/basic", [](auto b) { return starts(b, ".snd\x00"sv); } },

    // Fonts.
    { "font/woff", [](auto b) { return starts(b, "wOFF"sv); } },
    { "font/woff2", [](auto b) { return starts(b, "wOF2"sv); } },
    { "font/ttf", [](auto b) { return starts(b, "\x00\x01\x00\x00\x00"sv); } },
    { "font/otf", [](auto b) { return starts(b, "OTTO\x00"sv); } },
    { "font/collection", [](auto b) { return starts(b, "ttcf\x00"sv); } },
    { "application/vnd.ms-fontobject",
        [](auto b) {
            return has_at(b, 34, "LP"sv)
                && (has_at(b, 8, "\x00\x00\x01\x00"sv) || has_at(b, 8, "\x01\x00\x02\x00"sv)
                    || has_at(b, 8, "\x02\x00\x02\x00"sv));
        } },

    // Archives and packages.
    { "application/epub+zip",
        [](auto b) { return zip_with_first_name(b, "mimetypeapplication/epub+zip"sv); } },
    { "application/vnd.oasis.opendocument.text",
        [](auto b) { return zip_with_first_name(b, "mimetypeapplication/vnd.oasis.opendocument.text"sv); } },
    { "application/vnd.oasis.opendocument.spreadsheet",
        [](auto b) {
            return zip_with_first_name(b, "mimetypeapplication/vnd.oasis.opendocument.spreadsheet"sv);
        } },
    { "application/vnd.oasis.opendocument.presentation",
        [](auto b) {
            return zip_with_first_name(b, "mimetypeapplication/vnd.oasis.opendocument.presentation"sv);
        } },
    { "application/java-archive", [](auto b) { return zip_with_first_name(b, "META-INF/"sv); } },
    { "application/vnd.android.package-archive",
        [](auto b) { return zip_with_first_name(b, "AndroidManifest.xml"sv); } },
    { "application/zip",
        [](auto b) {
            // Reached only after every ZIP-based entry above has failed, so a body that the EPUB,
            // OpenDocument, JAR or APK tests accept gets that type instead.
            return starts(b, "PK\x03\x04"sv) || starts(b, "PK\x05\x06"sv) || starts(b, "PK\x07\x08"sv);
        } },
    { "application/x-tar", [](auto b) { return has_at(b, 257, "ustar"sv); } },
    { "application/vnd.rar", [](auto b) { return starts(b, "Rar!\x1A\x07"sv); } },
    { "application/gzip", [](auto b) { return starts(b, "\x1F\x8B\x08"sv); } },
    { "application/x-bzip2",
        [](auto b) {
            // Requires a digit from '1' to '9' at offset 3 and the six given bytes at offset 4.
            // The size check of 10 is exactly what these need: 3 + 1 + 6.
            return starts(b, "BZh"sv) && b.size() >= 10 && b[3] >= '1' && b[3] <= '9'
                && has_at(b, 4, "\x31\x41\x59\x26\x53\x59"sv);
        } },
    { "application/x-7z-compressed", [](auto b) { return starts(b, "7z\xBC\xAF\x27\x1C"sv); } },
    { "application/x-xz",
        [](auto b) {
            // The literal is split because a hex escape consumes every following hex digit.
            // Written as one piece, the "7" would join the escape before it.
            return starts(b,
                "\xFD"
                "7zXZ\x00"sv);
        } },
    { "application/zstd", [](auto b) { return starts(b, "\x28\xB5\x2F\xFD"sv); } },
    { "application/x-lz4", [](auto b) { return starts(b, "\x04\x22\x4D\x18"sv); } },
    { "application/x-lzip", [](auto b) { return starts(b, "LZIP\x01"sv); } },
    { "application/vnd.ms-cab-compressed", [](auto b) { return starts(b, "MSCF\x00\x00\x00\x00"sv); } },
    { "application/x-rpm", [](auto b) { return starts(b, "\xED\xAB\xEE\xDB"sv); } },
    { "application/vnd.debian.binary-package", [](auto b) { return starts(b, "!<arch>\ndebian-binary"sv); } },
    { "application/x-unix-archive", [](auto b) { return starts(b, "!<arch>\n"sv); } },
    { "application/x-compress", [](auto b) { return starts(b, "\x1F\xA0"sv) || starts(b, "\x1F\x9D"sv); } },
    { "application/x-iso9660-image", [](auto b) { return has_at(b, 0x8001, "CD001"sv); } },
    { "application/vnd.sqlite3", [](auto b) { return starts(b, "SQLite format 3\x00"sv); } },
    { "application/x-google-chrome-extension",
        [](auto b) { return starts(b, "Cr24"sv) && b.size() >= 8 && byte_at(b, 5, 0); } },
    { "application/x-nintendo-nes-rom", [](auto b) { return starts(b, "NES\x1A"sv); } },
    { "application/x-cpio", [](auto b) { return starts(b, "\xC7\x71"sv); } },

    // Documents.
    { "application/pdf", [](auto b) { return starts(b, "%PDF-"sv); } },
    { "application/postscript", [](auto b) { return starts(b, "%!PS"sv); } },
    { "application/rtf", [](auto b) { return starts(b, "{\\rtf"sv); } },
    { "application/x-ole-storage", [](auto b) { return starts(b, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv); } },
    { "application/x-mobipocket-ebook", [](auto b) { return has_at(b, 60, "BOOKMOBI"sv); } },
    { "application/vnd.tcpdump.pcap",
        [](auto b) { return starts(b, "\xD4\xC3\xB2\xA1"sv) || starts(b, "\xA1\xB2\xC3\xD4"sv); } },
    { "application/dicom", [](auto b) { return has_at(b, 128, "DICM"sv); } },

    // Executables and code.
    { "application/wasm",
        [](auto b) {
            // Split for the same reason: 'a' is a hex digit and would extend the escape.
            return starts(b,
                "\x00"
                "asm\x01\x00\x00\x00"sv);
        } },
    { "application/x-executable",
        [](auto b) {
            // 'E' and 'F' are hex digits too, hence the split.
            return starts(b,
                "\x7F"
                "ELF"sv);
        } },
    { "application/vnd.microsoft.portable-executable",
        [](auto b) { return starts(b, "MZ"sv) && b.size() >= 64; } },
    { "application/x-mach-binary",
        [](auto b) {
            return starts(b, "\xFE\xED\xFA\xCE"sv) || starts(b, "\xFE\xED\xFA\xCF"sv)
                || starts(b, "\xCE\xFA\xED\xFE"sv) || starts(b, "\xCF\xFA\xED\xFE"sv);
        } },
    { "application/java-vm", [](auto b) { return starts(b, "\xCA\xFE\xBA\xBE"sv); } },
    { "application/vnd.android.dex",
        [](auto b) { return starts(b, "dex\n"sv) && b.size() >= 8 && byte_at(b, 7, 0); } },
    { "application/x-llvm", [](auto b) { return starts(b, "BC\xC0\xDE"sv); } },
    { "application/x-shockwave-flash",
        [](auto b) {
            // Besides the three-letter prefix, the fourth byte must be below 0x20. This keeps
            // ordinary text that starts with those letters from matching, since a space or any
            // printable character fails.
            return (starts(b, "FWS"sv) || starts(b, "CWS"sv) || starts(b, "ZWS"sv)) && b.size() >= 4
                && static_cast<unsigned char>(b[3]) < 0x20;
        } },
    { "application/x-ms-shortcut", [](auto b) { return starts(b, "\x4C\x00\x00\x00\x01\x14\x02\x00"sv); } },
    { "application/x-hdf5", [](auto b) { return starts(b, "\x89HDF\r\n\x1A\n"sv); } },
};

// A tag from the list, in any letter case, directly followed by ">" or a space.
constexpr std::string_view HTML_TAGS[] = {
    "<!DOCTYPE HTML",
    "<HTML",
    "<HEAD",
    "<SCRIPT",
    "<IFRAME",
    "<H1",
    "<DIV",
    "<FONT",
    "<TABLE",
    "<A",
    "<STYLE",
    "<TITLE",
    "<B",
    "<BODY",
    "<BR",
    "<P",
    "<!--",
};

// Exactly the five characters HTML treats as white space; a vertical tab does not count.
bool is_html_white_space(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

char ascii_upper(char c)
{
    // ASCII-only upper-casing that does not depend on the locale; bytes outside 'a' to 'z' pass
    // through unchanged.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only `text` is upper-cased, so `upper_prefix` must already be upper case, as every entry of
// HTML_TAGS and the "<?XML" literal are. Example: "<Html>" upper-cases to "<HTML" over its first
// five characters and matches.
bool starts_ignoring_case(std::string_view text, std::string_view upper_prefix)
{
    if (text.size() < upper_prefix.size())
        return false;
    for (std::size_t i = 0; i < upper_prefix.size(); ++i) {
        if (ascii_upper(text[i]) != upper_prefix[i])
            return false;
    }
    return true;
}

bool is_html(std::string_view body)
{
    // Leading white space is skipped before any tag is tried, so an indented "<html>" still
    // counts.
    while (!body.empty() && is_html_white_space(body.front()))
        body.remove_prefix(1);
    for (auto tag : HTML_TAGS) {
        // The character after the tag must be '>' or a space, so the body must be longer than the
        // tag. This keeps "<A" from matching "<ARTICLE" and "<B" from matching "<BODY>", which the
        // "<BODY" entry catches instead. A "<P" followed by a newline, or ending the body, does
        // not match.
        if (starts_ignoring_case(body, tag) && body.size() > tag.size()
            && (body[tag.size()] == '>' || body[tag.size()] == ' '))
            return true;
    }
    return false;
}

bool is_xml(std::string_view body)
{
    constexpr auto BYTE_ORDER_MARK = "\xEF\xBB\xBF"sv;
    // White space and UTF-8 byte order marks are stripped in any mix and number before the check
    // for "<?xml", which is matched in any letter case.
    while (true) {
        if (!body.empty() && is_html_white_space(body.front()))
            body.remove_prefix(1);
        else if (body.starts_with(BYTE_ORDER_MARK))
            body.remove_prefix(BYTE_ORDER_MARK.size());
        else
            break;
    }
    return starts_ignoring_case(body, "<?XML");
}

bool is_shell_script(std::string_view body)
{
    // "#!" alone is not enough: at least one more byte must follow. Binary entries run first, so a
    // body starting "#!AMR" is typed as audio before this test is reached.
    return body.size() >= 3 && body.starts_with("#!");
}

constexpr Signature TEXT_SIGNATURES[] = {
    { "text/html", is_html },
    { "text/xml", is_xml },
    { "text/x-shellscript", is_shell_script },
};

// These counts pin the table sizes, so adding or removing a signature without updating them stops
// the build.
static_assert(std::size(BINARY_SIGNATURES) == 89);
static_assert(std::size(TEXT_SIGNATURES) == 3);

// Matched exactly and case-sensitively against the text after the last dot, so "JS" finds no
// entry.
constexpr std::pair<std::string_view, std::string_view> EXTENSION_TYPES[] = {
    { "js", "text/javascript" },
    { "mjs", "text/javascript" },
    { "css", "text/css" },
    { "less", "text/css" },
    { "sass", "text/css" },
    { "styl", "text/css" },
    { "csv", "text/csv" },
    { "html", "text/html" },
    { "ico", "image/vnd.microsoft.icon" },
    { "json", "application/json" },
    { "jsonld", "application/ld+json" },
    { "mp4", "video/mp4" },
    { "bin", "application/octet-stream" },
    { "rtf", "application/rtf" },
    { "svg", "image/svg+xml" },
    { "txt", "text/plain" },
};

} // namespace

// First match wins, binary before text. An empty view means no test accepted the body; an empty
// body always ends here, since every test needs at least one byte.
std::string_view sniff_content_type(std::string_view body)
{
    for (auto const& signature : BINARY_SIGNATURES) {
        if (signature.matches(body))
            return signature.content_type;
    }
    for (auto const& signature : TEXT_SIGNATURES) {
        if (signature.matches(body))
            return signature.content_type;
    }
    return {};
}

std::string_view content_type_for_extension(std::string_view request_path)
{
    // The last dot in the whole path is used, not the last dot in its final component. Example:
    // "css/site.css" gives "css" and text/css, while "v1.2/app" gives "2/app", which has no entry.
    // A path with no dot is compared whole.
    auto const dot = request_path.rfind('.');
    auto const piece = dot == std::string_view::npos ? request_path : request_path.substr(dot + 1);
    for (auto const& [extension, content_type] : EXTENSION_TYPES) {
        if (extension == piece)
            return content_type;
    }
    // Any unknown or missing extension is served as HTML. Example: "about" has no dot, matches no
    // entry and gets text/html.
    return "text/html";
}

std::string_view content_type_for(std::string_view body, std::string_view request_path)
{
    // A path ending in ".svg" skips sniffing and gets image/svg+xml from the extension table, even
    // when its body would pass the XML or HTML test.
    if (!request_path.ends_with(".svg")) {
        auto const sniffed = sniff_content_type(body);
        // A non-empty sniffed type other than text/plain is returned; anything else falls through
        // to the extension.
        if (!sniffed.empty() && sniffed != "text/plain")
            return sniffed;
    }
    return content_type_for_extension(request_path);
}

} // namespace kestrova::serving
