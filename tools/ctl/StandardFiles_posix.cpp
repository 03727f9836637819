#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "tools/ctl/StandardFiles.h"

namespace kabinvox::ctl {

void HoldClosedStandardFiles() {
    for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
        if (::fcntl(standard, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, as the lower ones are open by now.
        const int placeholder = ::open("/dev/null", O_RDONLY);
        if (placeholder >= 0 && placeholder != standard) {
            ::dup2(placeholder, standard);
            ::close(placeholder);
        }
    }
}

bool OutputReaderGone() {
    // No events asked: an error is reported all the same, and a pipe without a reader has one.
    // A terminal's hang-up is left to its SIGHUP.
    pollfd output{STDOUT_FILENO, 0, 0};
    return ::poll(&output, 1, 0) == 1 && (output.revents & POLLERR) != 0;
}

}  // namespace kabinvox::ctl
