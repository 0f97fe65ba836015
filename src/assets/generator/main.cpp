// Turns a page directory and the icon file into C++ constant data: the embedded asset table, the
// content-security hashes of its scripts and the default window icon.

#include "assets/perfect_hash.h"
#include "base/icon.h"

#include <algorithm>
#include <brotli/encode.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <openssl/evp.h>
#include <png.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kestrova::Icon;
using kestrova::assets::find_perfect_hash;

namespace {

// The page's streams declare a 4 MiB window, as the decoder side expects of them.
constexpr int BROTLI_WINDOW_BITS = 22;
constexpr std::uint64_t FIRST_HASH_KEY = 0xd6a93334aeb97f8dULL;
constexpr std::uint64_t PAGE_HASHES_KEY = 0xb33780d1db3dcb27ULL;

struct Options {
    fs::path page_dir;
    fs::path icon;
    fs::path output;
    fs::path depfile;
};

struct PageFile {
    std::string key;
    fs::path path;
    std::string compressed;
    std::string csp_hash;
};

std::string read_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return std::move(buffer).str();
}

std::string compress(std::string const& bytes)
{
    std::string output(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    if (output.empty())
        output.resize(16);
    std::size_t size = output.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_WINDOW_BITS, BROTLI_MODE_GENERIC, bytes.size(),
            reinterpret_cast<std::uint8_t const*>(bytes.data()), &size,
            reinterpret_cast<std::uint8_t*>(output.data())))
        throw std::runtime_error("Brotli compression failed");
    output.resize(size);
    return output;
}

std::string csp_hash_source(std::string const& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr))
        throw std::runtime_error("SHA-256 failed");
    std::string base64(4 * ((digest_size + 2) / 3) + 1, '\0');
    int const length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, digest_size);
    base64.resize(length);
    return "'sha256-" + base64 + "'";
}

std::uint32_t read_le(std::string const& bytes, std::size_t offset, std::size_t size)
{
    if (offset + size > bytes.size())
        throw std::runtime_error("icon file is cut short");
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[offset + i])) << (8 * i);
    return value;
}

Icon decode_first_icon_image(fs::path const& path)
{
    auto const file = read_file(path);
    if (read_le(file, 0, 2) != 0 || read_le(file, 2, 2) != 1 || read_le(file, 4, 2) == 0)
        throw std::runtime_error(path.string() + " is not an icon file");
    std::uint32_t const size = read_le(file, 6 + 8, 4);
    std::uint32_t const offset = read_le(file, 6 + 12, 4);
    if (static_cast<std::uint64_t>(offset) + size > file.size())
        throw std::runtime_error("icon image lies outside " + path.string());

    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data() + offset, size))
        throw std::runtime_error("first icon image is not a PNG: " + std::string(image.message));
    image.format = PNG_FORMAT_RGBA;
    Icon icon;
    icon.width = image.width;
    icon.height = image.height;
    icon.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr))
        throw std::runtime_error("cannot decode the icon's PNG: " + std::string(image.message));
    if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
        throw std::runtime_error("decoded icon has an unexpected size");
    return icon;
}

std::vector<PageFile> read_page(fs::path const& page_dir, std::vector<fs::path>& inputs)
{
    if (!fs::is_directory(page_dir))
        throw std::runtime_error("page directory " + page_dir.string() + " does not exist");
    std::vector<PageFile> files;
    inputs.push_back(page_dir);
    for (auto const& entry : fs::recursive_directory_iterator(page_dir)) {
        // Directories go into the dependency list too, so adding a file rebuilds the table.
        inputs.push_back(entry.path());
        if (!entry.is_regular_file())
            continue;
        PageFile file;
        file.key = '/';
        file.key += entry.path().lexically_relative(page_dir).generic_string();
        file.path = entry.path();
        files.push_back(std::move(file));
    }
    std::ranges::sort(files, {}, &PageFile::key);
    for (auto& file : files) {
        auto const bytes = read_file(file.path);
        file.compressed = compress(bytes);
        if (file.path.extension() == ".js")
            file.csp_hash = csp_hash_source(bytes);
    }
    return files;
}

std::string string_literal(std::string_view text)
{
    std::string literal = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            literal += static_cast<char>(c);
        } else {
            // Always three octal digits, so a following digit cannot join the escape.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            literal += escape;
        }
    }
    return literal + "\"";
}

void write_bytes(std::ostream& out, std::string_view name, std::string_view bytes)
{
    out << "alignas(16) constexpr std::uint8_t " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 20 == 0)
            out << "\n   ";
        out << ' ' << static_cast<unsigned>(static_cast<std::uint8_t>(bytes[i])) << ',';
    }
    out << "\n};\n\n";
}

std::string generate_source(Options const& options, std::vector<PageFile> const& files, Icon const& icon)
{
    std::vector<std::string> keys;
    for (auto const& file : files)
        keys.push_back(file.key);
    auto const layout = find_perfect_hash(keys, FIRST_HASH_KEY);
    if (!layout)
        throw std::runtime_error("no perfect-hash layout found for the page's files");

    std::vector<PageFile const*> by_slot(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        by_slot[layout->slot_of_key[i]] = &files[i];

    std::ostringstream out;
    out << "// Generated from " << options.page_dir.generic_string() << " and "
        << options.icon.generic_string() << " at build time; do not edit.\n\n"
        << "#include \"assets/embedded_page.h\"\n\n#include <cstdint>\n#include <iterator>\n\n"
        << "namespace {\n\nusing namespace kestrova::assets;\n\n";

    for (std::size_t slot = 0; slot < by_slot.size(); ++slot)
        write_bytes(out, "ASSET_STREAM_" + std::to_string(slot), by_slot[slot]->compressed);
    write_bytes(out, "ICON_PIXELS", { reinterpret_cast<char const*>(icon.rgba.data()), icon.rgba.size() });

    if (!files.empty()) {
        out << "constexpr EmbeddedAsset ASSETS[] = {\n";
        for (std::size_t slot = 0; slot < by_slot.size(); ++slot)
            out << "    { std::string_view { " << string_literal(by_slot[slot]->key) << ", "
                << by_slot[slot]->key.size() << " }, ASSET_STREAM_" << slot << " },\n";
        out << "};\n\nconstexpr Displacement DISPLACEMENTS[] = {\n";
        for (auto const& pair : layout->displacements)
            out << "    { " << pair.d1 << "u, " << pair.d2 << "u },\n";
        out << "};\n\n";
    }

    bool const has_hashes
        = std::ranges::any_of(files, [](auto const& file) { return !file.csp_hash.empty(); });
    if (has_hashes) {
        out << "constexpr CspHash GLOBAL_HASHES[] = {\n";
        for (auto const& file : files) {
            if (!file.csp_hash.empty())
                out << "    { CspHashKind::Script, " << string_literal(file.csp_hash) << " },\n";
        }
        out << "};\n\n";
    }

    out << "} // namespace\n\nnamespace kestrova::assets {\n\n"
        << "EmbeddedAssetTable const& embedded_asset_table()\n{\n"
        << "    static EmbeddedAssetTable const table {\n"
        << "        AssetIndex { 0x" << std::hex << layout->hash_key << std::dec << "ULL, "
        << (files.empty() ? "{}, {}" : "DISPLACEMENTS, ASSETS") << " },\n"
        << "        " << (has_hashes ? "GLOBAL_HASHES" : "std::span<CspHash const> {}") << ",\n"
        << "        PageHashIndex { 0x" << std::hex << PAGE_HASHES_KEY << std::dec << "ULL, {}, {} },\n"
        << "    };\n    return table;\n}\n\n"
        << "DefaultWindowIcon default_window_icon()\n{\n"
        << "    return { " << icon.width << "u, " << icon.height
        << "u, std::vector<std::uint8_t>(std::begin(ICON_PIXELS), std::end(ICON_PIXELS)) };\n}\n\n"
        << "} // namespace kestrova::assets\n";
    return std::move(out).str();
}

std::string depfile_path(fs::path const& path)
{
    std::string escaped;
    for (char c : path.generic_string()) {
        if (c == ' ' || c == '#' || c == '\\')
            escaped += '\\';
        else if (c == '$')
            escaped += '$';
        escaped += c;
    }
    return escaped;
}

void write_file(fs::path const& path, std::string const& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

Options parse_options(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view const name = argv[i];
        fs::path const value = fs::absolute(argv[i + 1]);
        if (name == "--page-dir")
            options.page_dir = value;
        else if (name == "--icon")
            options.icon = value;
        else if (name == "--output")
            options.output = value;
        else if (name == "--depfile")
            options.depfile = value;
        else
            throw std::runtime_error("unknown option " + std::string(name));
    }
    if (argc % 2 == 0 || options.page_dir.empty() || options.icon.empty() || options.output.empty())
        throw std::runtime_error("usage: kestrova_asset_generator --page-dir DIR --icon FILE.ico --output "
                                 "FILE.cpp [--depfile FILE.d]");
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        auto const options = parse_options(argc, argv);
        std::vector<fs::path> inputs;
        auto const files = read_page(options.page_dir, inputs);
        auto const icon = decode_first_icon_image(options.icon);
        inputs.push_back(options.icon);
        write_file(options.output, generate_source(options, files, icon));

        if (!options.depfile.empty()) {
            std::string depfile = depfile_path(options.output) + ":";
            for (auto const& input : inputs)
                depfile += " \\\n  " + depfile_path(input);
            write_file(options.depfile, depfile + "\n");
        }
    } catch (std::exception const& error) {
        std::cerr << "kestrova_asset_generator: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
