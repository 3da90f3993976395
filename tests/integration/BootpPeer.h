#pragma once
// What the BOOTP tests share about the controller in the second namespace: a scratch folder
// for its files, ISC dhclient with a script of ours, and the simulator's transcript of what
// the server told it after the assignment.

#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/VethNamespace.h"
#include "support/WaitFor.h"

namespace bootptest {

// The OS's 32-bit address value of a dotted address.
inline std::uint32_t Ip(const char* text)
{
    in_addr address{};
    ::inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// True once the file holds text, within timeoutMs.
inline bool FileHolds(const std::string& path, const std::string& text, int timeoutMs)
{
    return testsupport::WaitFor([&] { return ReadFile(path).find(text) != std::string::npos; },
                                timeoutMs);
}

// A fresh folder for the peer's files, gone with its owner.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& name)
        : path_(testing::TempDir() + name + "-" + std::to_string(::getpid()))
    {
        Remove();
        ::mkdir(path_.c_str(), 0700);
    }
    ~ScratchFolder() { Remove(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    void Remove() { vethtest::RunQuietly("rm -rf '" + path_ + "'"); }

    std::string path_;
};

// The file in which the dhclient script notes each address it binds ("BOUND <address>").
inline std::string DhclientBoundFile(const ScratchFolder& folder)
{
    return folder.File("bound");
}

// The command line of dhclient on the peer link, once and in the foreground. Its script is
// ours: dhclient's default one would rewrite the machine's resolver configuration, which a
// network namespace shares.
inline std::vector<std::string> DhclientCommand(const ScratchFolder& folder)
{
    const std::string script = folder.File("script.sh");
    {
        std::ofstream out(script);
        out << "#!/bin/sh\n"
               "case \"$reason\" in\n"
               "  PREINIT) ip link set dev \"$interface\" up ;;\n"
               "  BOUND|RENEW|REBIND|REBOOT) ip addr add \"$new_ip_address/24\" dev \"$interface\"\n"
               "    echo \"$reason $new_ip_address\" >> '"
            << DhclientBoundFile(folder)
            << "' ;;\n"
               "esac\n"
               "exit 0\n";
    }
    ::chmod(script.c_str(), 0700);
    std::ofstream(folder.File("dhclient.conf")).close();
    return {"/usr/sbin/dhclient",
            "-d",
            "-4",
            "-1",
            "-sf",
            script,
            "-lf",
            folder.File("lease"),
            "-pf",
            folder.File("pid"),
            "-cf",
            folder.File("dhclient.conf"),
            vethtest::VethNamespace::kPeerLink};
}

// After its assignment the controller is told to save it ("BN") before its handles are freed.
inline void ExpectSavedThenReleased(const std::string& transcript, int timeoutMs)
{
    ASSERT_TRUE(FileHolds(transcript, "IHS=>-1\\r", timeoutMs)) << ReadFile(transcript);
    const std::string received = ReadFile(transcript);
    const std::size_t save = received.find(": BN\\r");
    ASSERT_NE(save, std::string::npos) << received;
    EXPECT_LT(save, received.find("IHS=>-1\\r"));
}

}  // namespace bootptest
