// The open of a network port to a server that never completes the handshake:
// bounded by the reply time-out, and ended at once when the program's open
// wait callback gives up, with the cause left for the caller's message.
#include "link/open_wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "link/com_port.h"
#include "link/link.h"
#include "link/open_failure.h"
#include "platform/tcp_socket.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The reply time-out every open starts with (500 polls of 10 ms).
constexpr milliseconds kReplyTimeout(5000);
// Room for a busy machine beyond it; only a failure bound.
constexpr milliseconds kSlack(10000);

int calls = 0;
int give_up_at = 0;  // 0: never

uint32_t CountingCallback(uint32_t user) {
  EXPECT_EQ(user, 77u);
  ++calls;
  return give_up_at == 0 || calls < give_up_at;
}

class OpenWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stalled_ = platform::StalledTcpListener::Create();
    ASSERT_NE(stalled_, nullptr);
    calls = 0;
    give_up_at = 0;
    linklib::SetOpenWaitCallback(CountingCallback, 77);
  }
  void TearDown() override { linklib::SetOpenWaitCallback(nullptr, 0); }

  std::string Url(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(stalled_->port());
  }

  std::unique_ptr<platform::StalledTcpListener> stalled_;
};

struct Opener {
  const char* what;
  // The open's error: errno for a link, the OS error for a plain COM port.
  std::function<bool(const char* port, int* error)> open;
};

const Opener kOpeners[] = {
    {"OpenSymax",
     [](const char* port, int* error) {
       linklib::Route route;
       linklib::LinkHandle* link = linklib::OpenSymax(port, 0, &route);
       *error = errno;
       if (link) linklib::CloseLink(link);
       return link != nullptr;
     }},
    {"OpenModbusRTU",
     [](const char* port, int* error) {
       linklib::LinkHandle* link = linklib::OpenModbusRTU(port, 1);
       *error = errno;
       if (link) linklib::CloseLink(link);
       return link != nullptr;
     }},
    {"ComOpen",
     [](const char* port, int* error) {
       linklib::ComPort* com = nullptr;
       uint32_t status = linklib::ComOpen(port, 3, 0, &com, error);
       if (com) linklib::ComClose(com);
       return status == linklib::kComSuccess;
     }},
};

TEST_F(OpenWaitTest, CallbackGivingUpEndsTheConnectAtOnceAsCancelled) {
  for (const char* scheme : {"socket", "rfc2217"}) {
    for (const Opener& opener : kOpeners) {
      SCOPED_TRACE(std::string(opener.what) + " " + scheme);
      calls = 0;
      give_up_at = 3;
      linklib::RecordOpenFailure(0, "");
      std::string url = Url(scheme);
      int error = 0;
      Clock::time_point start = Clock::now();
      EXPECT_FALSE(opener.open(url.c_str(), &error));
      // Well inside the reply time-out: it did not run out.
      EXPECT_LT(Clock::now() - start, kReplyTimeout / 2);
      EXPECT_EQ(calls, 3);
      EXPECT_EQ(error, ECANCELED);
      if (std::string(opener.what) != "ComOpen") {
        EXPECT_EQ(linklib::LastOpenFailure().error, ECANCELED);
        EXPECT_EQ(linklib::LastOpenFailure().target, url);
      }
    }
  }
}

TEST_F(OpenWaitTest, ConnectThatNeverCompletesEndsAtTheReplyTimeout) {
  std::string url = Url("socket");
  linklib::RecordOpenFailure(0, "");
  Clock::time_point start = Clock::now();
  linklib::Route route;
  EXPECT_EQ(linklib::OpenGateway(url.c_str(), &route), nullptr);
  Clock::duration took = Clock::now() - start;
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_EQ(linklib::LastOpenFailure().error, ETIMEDOUT);
  EXPECT_GT(calls, 0);  // the callback ran while it waited
  EXPECT_LT(took, kReplyTimeout + kSlack);
}

}  // namespace
