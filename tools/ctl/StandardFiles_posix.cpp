#include <fcntl.h>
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

}  // namespace kabinvox::ctl
