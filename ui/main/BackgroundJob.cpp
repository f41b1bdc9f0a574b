#include "ui/main/BackgroundJob.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brantel {

void YieldToTheWindow() noexcept {
    // Linux keeps a nice value per thread; the thread id names this one alone.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, thread, 10);
}

}  // namespace brantel
