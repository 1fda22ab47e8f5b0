// Faults a security campaign found in the service: where tokens may be sent, how sign-in
// attempts are limited, what the log and the data directory let out, how text is counted, and
// what a correction nobody received costs.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "base/url.h"
#include "raw_http.h"
#include "service_fixture.h"

namespace mirlo::service::testing {
namespace {

using HardeningTest = ServiceTest;

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST_F(HardeningTest, TokensGoOnlyToThePagesAllowedToReceiveThem) {
  ASSERT_EQ(signUp("lea@example.fr").status, 200);
  auto signInTo = [&](const std::string& redirect) {
    return reply(client->Post("/auth/v1/authorize", httplib::Params{{"provider", "google"},
                                                                    {"redirect_to", redirect},
                                                                    {"email", "lea@example.fr"},
                                                                    {"password", "motdepasse"},
                                                                    {"action", "signin"}}));
  };
  for (const std::string hostile :
       {"http://127.0.0.1:@evil.example/", "http://localhost:x@evil.example/", "http://127.0.0.1@evil.example/",
        "https://localhost:443@evil.example/", "http://127.0.0.1.evil.example/", "http://localhost.evil.example:80/",
        "http://evil.example/?http://127.0.0.1", "http://127.0.0.1\\@evil.example/", "http://127%2e0.0.1/",
        "mirlo://auth@evil.example", "mirlo://auth.evil.example", "//evil.example/", "javascript:alert(1)",
        "http://127.0.0.1/#", "mirlo://auth\r\nSet-Cookie: vol=1", "http://127.0.0.1/\n"}) {
    auto r = signInTo(hostile);
    EXPECT_EQ(r.status, 303) << hostile;
    // The tokens stay on this service's own page, even when the address was unusable.
    EXPECT_EQ(r.location.rfind("/#access_token=", 0), 0u) << hostile << " → " << r.location;
    auto page = reply(client->Get("/auth/v1/authorize?provider=google&redirect_to=" + url::encodeQueryValue(hostile)));
    EXPECT_NE(page.raw.find("name=\"redirect_to\" value=\"/\""), std::string::npos) << hostile;
  }
  const std::string self = "http://127.0.0.1:" + std::to_string(port) + "/compte.html";
  for (const std::string& allowed :
       {std::string("mirlo://auth"), self, std::string("http://localhost:3000/retour?x=1"),
        std::string("http://127.0.0.1/"), std::string("http://[::1]:8080/retour")}) {
    auto r = signInTo(allowed);
    EXPECT_EQ(r.status, 303) << allowed;
    EXPECT_EQ(r.location.rfind(allowed + "#access_token=", 0), 0u) << allowed << " → " << r.location;
  }
}

TEST_F(HardeningTest, SignInAttemptsAreLimitedPerAccountAndPerAddress) {
  ASSERT_EQ(signUp("lea@example.fr").status, 200);
  ASSERT_EQ(signUp("paul@example.fr").status, 200);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(signIn("lea@example.fr", "devinette" + std::to_string(i)).status, 400);
  // Even the right password waits now, in the shape Supabase Auth gives.
  auto refused = signIn("LEA@example.fr");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body["error_code"], "over_request_rate_limit");
  EXPECT_FALSE(refused.body.contains("access_token"));
  auto page = reply(client->Post("/auth/v1/authorize", httplib::Params{{"provider", "google"},
                                                                     {"redirect_to", "mirlo://auth"},
                                                                     {"email", "lea@example.fr"},
                                                                     {"password", "motdepasse"},
                                                                     {"action", "signin"}}));
  EXPECT_EQ(page.status, 429);
  EXPECT_TRUE(page.location.empty());
  EXPECT_NE(page.raw.find("Trop de tentatives"), std::string::npos);
  // Other accounts are untouched, and the account opens again once the window has passed.
  EXPECT_EQ(signIn("paul@example.fr").status, 200);
  clock += 15 * 60 + 1;
  EXPECT_EQ(signIn("lea@example.fr").status, 200);

  // Guessing across many accounts from one address stops too.
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(signIn("inconnu" + std::to_string(i) + "@example.fr", "devinette").status, 400) << i;
  EXPECT_EQ(signIn("paul@example.fr").status, 429);
}

TEST_F(HardeningTest, TheLogEscapesWhatItCannotPrintRaw) {
  restart([](ServiceConfig& c) { c.accessLog = true; });
  char path[] = "/tmp/mirlo-service-log-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  std::fflush(stderr);
  const int saved = ::dup(2);
  ::dup2(fd, 2);
  RawConnection c(port);
  c.send("GET /x%0Aforged%20200%0D%1B%5B2J%C2%9B HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(statusOf(c.readAnswer()), 404);
  auto logged = [&] {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const bool written = eventually([&] { return logged().find("404") != std::string::npos; });
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(fd);
  const std::string text = logged();
  ::unlink(path);
  ASSERT_TRUE(written) << text;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.rfind("GET /x", 0), 0u) << "a forged line: " << line;
    for (unsigned char ch : line) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "byte " << int(ch) << " in " << line;
  }
}

TEST_F(HardeningTest, TheDatabaseAndItsJournalAreTightenedAgainAtStart) {
  auto modeOf = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  stop();
  const std::string db = root + "/data/service.db";
  // Another reader keeps the journal files in place while the service is away.
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &reader), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
  for (const char* f : {"", "-wal", "-shm"}) ASSERT_EQ(::chmod((db + f).c_str(), 0644), 0) << f;
  start();
  for (const char* f : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(db + f), 0600) << f;
  sqlite3_close(reader);
}

TEST_F(HardeningTest, TheLengthLimitCountsCharactersAsAPersonDoes) {
  const std::string token = accountToken("lea@example.fr");
  std::string decomposed;  // "é" as "e" and a combining accent: one character, two code points
  for (int i = 0; i < 2400; ++i) decomposed += "e\xCC\x81 ";
  auto fits = correct(token, decomposed);  // 4,800 characters, 7,200 code points
  EXPECT_EQ(fits.status, 200) << fits.raw.substr(0, 200);
  EXPECT_TRUE(fits.body.contains("result"));

  for (int i = 0; i < 101; ++i) decomposed += "e\xCC\x81 ";
  auto tooLong = correct(token, decomposed);  // 5,002 characters
  EXPECT_EQ(tooLong.status, 413);
  EXPECT_EQ(tooLong.body["code"], "too_long");
  EXPECT_EQ(tooLong.body["usage"]["used"], 1);
}

// An OpenAI-compatible endpoint that holds each answer until the test lets it go.
struct HeldModel {
  HeldModel() {
    server.Post("/v1/chat/completions", [this](const httplib::Request&, httplib::Response& res) {
      gate.pass();
      res.set_content(R"({"choices":[{"message":{"content":"Je te remercie."}}]})", "application/json");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~HeldModel() {
    gate.open();
    server.stop();
    thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/v1"; }

  Gate gate;
  httplib::Server server;
  std::thread thread;
  int port = 0;
};

TEST_F(HardeningTest, ACorrectionNobodyReceivedIsGivenBack) {
  HeldModel model;
  restart([&](ServiceConfig& c) { c.rephrase = {model.url(), "", "m", 15}; });
  const std::string token = accountToken("lea@example.fr");
  const std::string sub = claimsOf(token)["sub"];
  auto used = [&] { return service->store().usage(sub, service->today()).value_or(-1); };
  const std::string body = R"({"text":"merci bcp","mode":"rephrase","device_id":"d"})";
  const std::string request = "POST /functions/v1/correct HTTP/1.1\r\nHost: x\r\napikey: " +
                              std::string(config::kAnonKey) + "\r\nAuthorization: Bearer " + token +
                              "\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;

  // The program gives up and closes while the model is still thinking.
  RawConnection gone(port);
  gone.send(request);
  ASSERT_TRUE(model.gate.waitForArrivals(1));
  EXPECT_EQ(used(), 1);
  gone.close();
  model.gate.open();
  EXPECT_TRUE(eventually([&] { return used() == 0; })) << used();

  // A client that only stopped sending still reads its answer, and it counts.
  RawConnection halfClosed(port);
  halfClosed.send(request);
  halfClosed.shutdownSending();
  const std::string answer = halfClosed.readAnswer();
  EXPECT_EQ(statusOf(answer), 200) << answer;
  EXPECT_EQ(parseJson(bodyOf(answer)).value_or(Json())["result"], "Je te remercie.");
  EXPECT_EQ(used(), 1);
}

TEST_F(HardeningTest, AModelPastItsTimeIsAClearErrorAndTheCorrectionIsGivenBack) {
  HeldModel model;
  restart([&](ServiceConfig& c) { c.rephrase = {model.url(), "", "m", 1}; });
  const std::string token = accountToken("lea@example.fr");
  auto r = correct(token, "merci bcp", "rephrase");
  EXPECT_EQ(r.status, 504) << r.raw;
  EXPECT_EQ(r.body["code"], "upstream");
  EXPECT_EQ(r.body["error"], "La reformulation prend trop de temps, réessaie dans un instant ou avec un texte plus court");
  EXPECT_EQ(r.body["usage"]["used"], 0);
}

}  // namespace
}  // namespace mirlo::service::testing
