// Makes the permission bits of files and folders hold for the calling thread
// even when the tests run as root: drops the capabilities that bypass them
// from the thread's effective set while the guard lives, and raises them
// again afterwards. Without root nothing needs doing.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class DacGuard
{
public:
    DacGuard()
    {
        if (geteuid() != 0) {
            m_bActive = true;
            return;
        }
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct data[2] = {m_saved[0], m_saved[1]};
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_bDropped = syscall(SYS_capset, &m_header, data) == 0;
        m_bActive = m_bDropped;
    }
    ~DacGuard()
    {
        if (m_bDropped)
            syscall(SYS_capset, &m_header, m_saved);
    }
    DacGuard(const DacGuard &) = delete;
    DacGuard &operator=(const DacGuard &) = delete;

    // True when permission bits now hold for this thread.
    bool IsActive() const { return m_bActive; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_bDropped = false;
    bool m_bActive = false;
};
