// make_diskettes SOURCES OUTPUT [FILE PATH]...
//
// Makes OUTPUT/diskN from each SOURCES/diskN, and copies each FILE to OUTPUT/PATH. It is a tool of
// the build, and works on the host's files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/pack/packed_format.h"
#include "media/packer/packer.h"
#include "platform/text_file.h"

namespace {

namespace fs = std::filesystem;

std::string content_for(const fs::path& source) {
    std::ifstream in;
    in.exceptions(std::ios::failbit);
    in.open(source, std::ios::binary);
    std::string content =
        qv::platform::with_crlf(std::string(std::istreambuf_iterator<char>(in), {}));
    if (source.extension() == ".t")
        for (char& byte : content)
            byte = char(byte ^ qv::common::tpack_mask);
    return source.parent_path().filename() == "packed" ? qv::media::pack(content) : content;
}

void make_diskette(const fs::path& sources, const fs::path& diskette) {
    fs::remove_all(diskette);
    for (const fs::directory_entry& source : fs::recursive_directory_iterator(sources)) {
        if (source.is_directory())
            continue;
        const fs::path path = diskette / source.path().lexically_relative(sources);
        fs::create_directories(path.parent_path());
        std::ofstream out;
        out.exceptions(std::ios::failbit | std::ios::badbit);
        out.open(path, std::ios::binary);
        out << content_for(source) << std::flush;
    }
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc < 3 || argc % 2 == 0)
        throw std::invalid_argument("usage: make_diskettes SOURCES OUTPUT [FILE PATH]...");
    const fs::path output = argv[2];
    for (const fs::directory_entry& folder : fs::directory_iterator(argv[1]))
        if (folder.path().filename().string().starts_with("disk"))
            make_diskette(folder, output / folder.path().filename());
    for (int at = 3; at < argc; at += 2) {
        const fs::path path = output / argv[at + 1];
        fs::create_directories(path.parent_path());
        fs::copy_file(argv[at], path);
    }
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "make_diskettes: %s\n", error.what());
    return 1;
}
