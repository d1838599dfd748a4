// Runs a test body as an unprivileged user, so that permission bits bind it even when the tests
// run as root, as they do in CI: root reads, writes and searches whatever the bits say, so a test
// of a refused access would see it granted. The body runs in a forked child that gives up root;
// its GoogleTest failures and everything it printed come back to the current test.
#pragma once

#include <functional>
#include <string>

#include <sys/types.h>

namespace quendel::testing {

// The user and group (nobody, nogroup) that a body runs as when the tests run as root.
inline constexpr uid_t kUnprivilegedUid = 65534;
inline constexpr gid_t kUnprivilegedGid = 65534;

// Runs body. As root, body runs in a forked child that first drops its supplementary groups,
// then takes kUnprivilegedGid and kUnprivilegedUid; the current test fails, showing what the
// child printed, when the child cannot drop root, fails a check or dies. Otherwise body runs
// directly. The caller must not have started threads: only the forking thread lives on.
void RunUnprivileged(const std::function<void()>& body);

// As root, gives path and everything below it to kUnprivilegedUid and kUnprivilegedGid, so that
// a body run by RunUnprivileged may use a directory the test made; otherwise does nothing. Fails
// the current test when an owner cannot be changed.
void GiveToUnprivileged(const std::string& path);

}  // namespace quendel::testing
