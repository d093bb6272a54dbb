/*
 * Measures unpacking against common tools, on 64 MB gathered from the host's own ELF files. The
 * first comparison decodes the whole sample in this process, LZSS against zlib. The second cuts it
 * into 2,000 files, lays them out both as diskettes and as a Debian package, and times the two
 * installers as child processes. It also holds the installer's peak memory to a fixed limit. A
 * failed step throws, which ends the run before later figures are reported.
 */
#include <zlib.h>

#include "base/text.h"
#include "common/pack/lzss_decoder.h"
#include "media/packer/packer.h"
#include "support/bench.h"
#include "support/process.h"

namespace qv::bench {
namespace {

namespace fs = std::filesystem;
using test::this_machine;

constexpr std::size_t total_size = 64 << 20;
constexpr int file_count = 2000;
// Rounded up so that three scripts hold all files: 667, 667 and 666. With 666 to a script, file
// 1998 would fall to a fourth.
constexpr int files_per_script = file_count / 3 + 1;

void require(bool condition, const std::string& what) {
    if (!condition)
        throw std::runtime_error(what);
}

// The host's own programs, no more than two megabytes of each.
std::string program_bytes() {
    std::string all;
    for (const char* folder : {"/usr/bin", "/usr/lib"}) {
        for (const auto& entry : fs::recursive_directory_iterator(
                 folder, fs::directory_options::skip_permission_denied)) {
            // Links are skipped so that a program is not taken again through its other names, and
            // files that others may not read are passed over.
            if (entry.is_symlink() || !entry.is_regular_file() ||
                (entry.status().permissions() & fs::perms::others_read) == fs::perms::none)
                continue;
            if (const std::string content = test::read_host_file(entry);
                content.starts_with("\177ELF"))
                all.append(content, 0, 2 << 20);
            // The sample is cut to exactly total_size, which both decoders are later checked
            // against.
            if (all.size() >= total_size)
                return all.substr(0, total_size);
        }
    }
    throw std::runtime_error("the host has too few programs");
}

// Both read a file and hand blocks of 64 KB to NUL.
void decoding(const std::string& plain) {
    this_machine().write("C:\\ours", media::pack(plain));
    byte_vector deflated(compressBound(plain.size()));
    // Holds the room on the way in and the compressed length on the way out; only that much of the
    // buffer is written to the file.
    uLongf deflated_size = deflated.size();
    compress(deflated.data(), &deflated_size, text_bytes(plain).data(), plain.size());
    this_machine().write("C:\\peer", bytes_text(deflated).substr(0, deflated_size));

    platform::file source, nowhere;
    nowhere.open("NUL", {.access = platform::rights::write});
    const double ours = best_seconds([&] {
        source.open("ours", {});
        common::unpack_reader reader(source);
        // The compressed data start after two headers, which the decoder must not see.
        reader.skip(2 * sizeof(common::unpack_header));
        require(common::lzss_decode(reader, nowhere, total_size, [](std::uint64_t) {}) == 0,
                "decoding failed");
    });
    const double peer = best_seconds([&] {
        source.open("peer", {});
        byte_vector in(64 << 10), out(64 << 10);
        z_stream stream{};
        inflateInit(&stream);
        // Input is read only once the last block is used up, since a full output block can leave
        // some behind. The loop normally ends with Z_STREAM_END. If the file ends early, inflate
        // can make no progress and returns an error, which also ends it, and the check of
        // total_out then fails.
        for (int status = Z_OK; status == Z_OK;) {
            if (std::size_t done = 0; stream.avail_in == 0 && source.read(in, done) == OS_OK) {
                stream.next_in = in.data();
                stream.avail_in = done;
            }
            stream.next_out = out.data();
            stream.avail_out = out.size();
            status = inflate(&stream, Z_NO_FLUSH);
            // next_out stands just past the last byte inflated, so a short final block is written
            // at its true length.
            nowhere.write({out.data(), stream.next_out});
        }
        require(stream.total_out == total_size, "inflating failed");
        inflateEnd(&stream);
    });
    // Speeds, where more is better, hence the lower bound: 0.5 s gives 128 MB/s.
    ratio_at_least(1, "decoding 64 MB of programs", "MB/s", {"lzss", 64 / ours},
                   {"zlib", 64 / peer});
}

void run_to_end(const fs::path& program, const std::vector<std::string>& arguments = {}) {
    test::process child({.directory = "A:\\"}, program, arguments);
    child.type("\r");
    // The output is collected before the exit status is checked, so that it can serve as the error
    // text.
    const std::string output = child.finish();
    require(child.wait() == 0, output);
}

// The files on the first three diskettes, and the same as a package; returns the package.
fs::path make_media(std::string_view plain) {
    const fs::path tree = test::scratch_folder() / "tree",
                   package = test::scratch_folder() / "suite.deb";
    std::string scripts[3];
    for (int n = 0; n < file_count; ++n) {
        // Each file gets 67108864 / 2000 = 33554 bytes; the last 864 bytes of the sample go
        // unused.
        const std::string_view content =
            plain.substr(n * (total_size / file_count), total_size / file_count);
        this_machine().write(format("A:\\f%d", n), media::pack(content));
        test::write_host_file(tree / format("qv/f%d", n), content);
        // The doubled percent signs come out single, so file 5 gives the line UNPACK %1f5
        // %2\qv\f5.
        scripts[n / files_per_script] += format("UNPACK %%1f%d %%2\\qv\\f%d\r\n", n, n);
    }
    for (int n = 0; n < 3; ++n)
        this_machine().write(format("A:\\install%d.inp", n + 1), scripts[n]);
    this_machine().write("A:\\install.exe", "");
    this_machine().write("A:\\dskspace.req", std::to_string(total_size));

    test::write_host_file(tree / "DEBIAN/control", "Package: suite\nVersion: 1\nArchitecture: all\n"
                                                   "Maintainer: nobody\nDescription: samples\n");
    // Gzip at level 6 matches zlib's default level, so the package is compressed much like the
    // peer file in decoding().
    run_to_end("dpkg-deb", {"-Zgzip", "-z6", "--build", tree, package});
    return package;
}

// Taken while the program waits for the fourth diskette.
double diskinstall_megabytes() {
    test::process child({.directory = "A:\\"}, test::built("bin/diskinstall"));
    child.type("\r");
    // The script for diskette 4 must not exist yet, so that the program stops here. It must still
    // be running when its status is read, as the memory lines go when a process ends.
    child.receive_through("Diskette #4");
    const std::string status = test::read_host_file(format("/proc/%u/status", child.pid()));
    constexpr std::string_view peak = "VmHWM:";
    // The kernel gives this peak in kB, so 8192 becomes 8.
    return leading_number(status.substr(status.find(peak) + peak.size())).value() / 1024.0;
}

void installation(std::string_view plain) {
    const fs::path package = make_media(plain), root = test::scratch_folder() / "root";
    const double megabytes = diskinstall_megabytes();
    // Written only after the memory is measured; from here on the installer finds a fourth script
    // and can run to its end.
    this_machine().write("A:\\install4.inp", "");

    // Larger than any real time, so the first round replaces both.
    double ours = 1e9, peer = 1e9;
    for (int round = 0; round < 3; ++round) {
        // Each round starts without the files of the last one, and the removal stays outside the
        // timing.
        fs::remove_all(this_machine().host("C:\\qv"));
        ours = std::min(ours, seconds([] { run_to_end(test::built("bin/diskinstall")); }));

        // UNPACK does not wait for the disk while its source remains, so neither need the peer.
        fs::remove_all(root);
        // A fresh root has no package database, so the folders dpkg expects are made beforehand,
        // untimed.
        fs::create_directories(root / "var/lib/dpkg/updates");
        peer = std::min(peer, seconds([&] {
                            run_to_end("dpkg", {"--root", root, "--log=/dev/null",
                                                "--force-not-root,bad-path,unsafe-io", "--install",
                                                package});
                        }));
    }
    // The first file must match the start of the sample, and the listing must have 2001 entries,
    // one more than the files.
    require(plain.starts_with(this_machine().read("C:\\qv\\f0")) &&
                this_machine().list("C:\\qv").size() == file_count + 1,
            "the files did not arrive");
    ratio_at_most(1, "installing 2,000 files", "s", {"diskinstall", ours}, {"dpkg", peer});
    // The peer here is a fixed limit of 16 MB, not a measurement: a peak of 8 MB shows as ratio
    // 0.50.
    ratio_at_most(1, "its memory", "MB", {"diskinstall", megabytes}, {"limit", 16});
}

}  // namespace

void run() {
    const std::string plain = program_bytes();
    decoding(plain);
    installation(plain);
}

}  // namespace qv::bench
