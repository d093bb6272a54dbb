// The peer of the network benchmarks: two processes on a local socket, with nothing above it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <vector>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::bench {

// The other process answers every `batch` messages of `size` bytes with `answer_size` bytes.
class bare_socket {
public:
    bare_socket(std::size_t size, int batch, std::size_t answer_size)
        : message_(size), answer_(answer_size), batch_(batch) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0 || (child_ = fork()) < 0)
            std::abort();
        socket_ = ends[child_ == 0];
        close(ends[child_ != 0]);
        while (child_ == 0) {
            for (int n = 0; n < batch_; ++n)
                if (!receive(message_))
                    _exit(0);
            send(socket_, answer_.data(), answer_.size(), 0);
        }
    }

    ~bare_socket() {
        shutdown(socket_, SHUT_RDWR);
        close(socket_);
        waitpid(child_, nullptr, 0);
    }

    // One batch and its answer.
    void exchange() {
        for (int n = 0; n < batch_; ++n)
            send(socket_, message_.data(), message_.size(), 0);
        if (!receive(answer_))
            std::abort();
    }

private:
    bool receive(std::vector<char>& bytes) const {
        return recv(socket_, bytes.data(), bytes.size(), MSG_WAITALL) == ssize_t(bytes.size());
    }

    std::vector<char> message_;
    std::vector<char> answer_;
    int batch_;
    int socket_ = -1;
    pid_t child_ = 0;
};

}  // namespace qv::bench
