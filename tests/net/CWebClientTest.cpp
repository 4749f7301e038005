#include "net/CWebClient.h"
#include "net/ShownAddress.h"
#include "tests/support/RefusingPort.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kFormType[] = "application/x-www-form-urlencoded";
constexpr auto kTestStall = 300ms;
constexpr std::size_t kTestCap = 2048;
// How late a limit or a cancel may take effect: the client looks at them
// several times within this, while libcurl's own blocking loop would let a
// silent transfer run on for a second.
constexpr auto kSlack = 600ms;

// The default limits with a short stall time and a small body cap.
STransferLimits TestLimits(std::size_t nMaxBodyBytes) {
    STransferLimits limits;
    limits.nStallMs = kTestStall.count();
    limits.nMaxBodyBytes = nMaxBodyBytes;
    return limits;
}

// The text a fetch returned, NULs included, checked to end in a NUL.
std::string bodyOf(const char* pszBody, int nLength) {
    if (pszBody == nullptr)
        return "<null>";
    EXPECT_EQ(pszBody[nLength], '\0');
    return std::string(pszBody, static_cast<std::size_t>(nLength));
}

// A local HTTP server with one endpoint per behaviour under test.
class LocalServer {
public:
    void Start() {
        AddPages();
        AddFaults();
        AddForms();
        m_server.set_keep_alive_timeout(1);
        m_nPort = m_server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_nPort, 0);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(1ms);
    }

    void Stop() {
        ReleaseHung();
        m_server.stop();
        m_thread.join();
    }

    // Ends the handlers that play a peer that never answers.
    void ReleaseHung() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nGeneration;
        }
        m_released.notify_all();
    }

    std::string HostPort() const { return "127.0.0.1:" + std::to_string(m_nPort); }
    std::string Url(const std::string& strPath) const { return "http://" + HostPort() + strPath; }

    std::string LastFormType() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_strFormType;
    }
    std::string LastForm() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_strForm;
    }

private:
    void Hang() {
        std::unique_lock<std::mutex> lock(m_mutex);
        const unsigned nGeneration = m_nGeneration;
        m_released.wait_for(lock, 60s, [&] { return m_nGeneration != nGeneration; });
    }

    void AddPages() {
        m_server.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("page of status " + std::string(req.matches[1]), "text/html");
        });
        m_server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        });
        m_server.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/plain");
        });
        m_server.Get("/nul", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string("ab\0cd", 5), "text/plain");
        });
        m_server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/target");
            res.set_content("moved", "text/plain");
        });
        m_server.Get("/target", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("target", "text/plain");
        });
        m_server.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("User-Agent"), "text/plain");
        });
        m_server.Get("/query-length", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.get_param_value("q").size()), "text/plain");
        });
        m_server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(kTestCap, 'b'), "text/plain");
        });
        // Six bytes 100 ms apart: slower in total than the stall time-out, but
        // never silent for that long.
        m_server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                for (int n = 0; n < 6; ++n) {
                    std::this_thread::sleep_for(100ms);
                    sink.write("x", 1);
                }
                sink.done();
                return true;
            });
        });
    }

    void AddFaults() {
        m_server.Get("/redirect-ftp", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("ftp://" + HostPort() + "/file");
        });
        m_server.Get("/redirect-loop", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/redirect-loop");
        });
        m_server.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                const std::string strPiece(kTestCap / 2, 'c');
                for (int n = 0; n < 3 && sink.write(strPiece.data(), strPiece.size()); ++n) {
                }
                sink.done();
                return true;
            });
        });
        m_server.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            Hang();
            res.set_content("late", "text/plain");
        });
        m_server.Get("/hang-after-part", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                sink.write("part", 4);
                Hang();
                return false;
            });
        });
    }

    void AddForms() {
        // The reply comes in three chunks of 1000 bytes, a little apart.
        m_server.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_strFormType = req.get_header_value("Content-Type");
                m_strForm = req.body;
            }
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                for (char c : {'a', 'b', 'c'}) {
                    sink.write(std::string(1000, c).data(), 1000);
                    std::this_thread::sleep_for(20ms);
                }
                sink.done();
                return true;
            });
        });
        m_server.Post(R"(/form-status/(\d+))",
                      [](const httplib::Request& req, httplib::Response& res) {
                          res.status = std::stoi(req.matches[1]);
                          res.set_content("form reply", "text/plain");
                      });
        m_server.Post("/form-empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/plain");
        });
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_nPort = 0;
    std::mutex m_mutex;
    std::condition_variable m_released;
    unsigned m_nGeneration = 0;
    std::string m_strFormType;
    std::string m_strForm;
};

class WebClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pServer = std::make_unique<LocalServer>();
        s_pServer->Start();
        s_pRefusing = std::make_unique<RefusingPort>();
    }
    static void TearDownTestSuite() {
        s_pServer->Stop();
        s_pServer.reset();
        s_pRefusing.reset();
    }
    void TearDown() override { s_pServer->ReleaseHung(); }

    static std::string Url(const std::string& strPath) { return s_pServer->Url(strPath); }

    static inline std::unique_ptr<LocalServer> s_pServer;
    static inline std::unique_ptr<RefusingPort> s_pRefusing;
};

TEST(EnsureHttpScheme, PrefixesUnlessTextStartsWithHttpColon) {
    const struct {
        const char* pszIn;
        const char* pszOut;
    } rows[] = {
        {"example.com/a?b=c", "http://example.com/a?b=c"},
        {"http://example.com/", "http://example.com/"},
        {"http:", "http:"},
        {"HTTP://example.com/", "http://HTTP://example.com/"},
        {"http", "http://http"},
        {"", "http://"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CWebClient::EnsureHttpScheme(row.pszIn), row.pszOut) << row.pszIn;
}

// The programs start the library first thing; a later call from any thread,
// as every client makes, must only answer that outcome.
TEST_F(WebClientTest, TheLibraryIsStartedOnceWhoeverAsks) {
    ASSERT_TRUE(CWebClient::GlobalInit());
    std::atomic<int> nStarted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&nStarted] {
            CWebClient client;
            if (CWebClient::GlobalInit() && client.Fetch(Url("/ok").c_str()) != nullptr)
                ++nStarted;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nStarted, 4);
}

TEST_F(WebClientTest, GetReturnsBodyWhateverTheStatus) {
    const struct {
        std::string strUrl;
        std::string strBody;
    } rows[] = {
        {Url("/status/404"), "page of status 404"},
        {Url("/status/503"), "page of status 503"},
        {Url("/empty"), ""},
        {Url("/nul"), std::string("ab\0cd", 5)},
        {Url("/redirect"), "target"},
        {s_pServer->HostPort() + "/ok", "ok"},
        // Limits that a sound transfer stays within.
        {Url("/trickle"), "xxxxxx"},
        {Url("/big"), std::string(kTestCap, 'b')},
    };
    for (const auto& row : rows) {
        CWebClient client;
        client.SetLimits(TestLimits(kTestCap));
        const char* pszBody = client.Fetch(row.strUrl.c_str());
        EXPECT_EQ(bodyOf(pszBody, client.GetBodyLength()), row.strBody) << row.strUrl;
        EXPECT_EQ(client.GetLastError(), 0u) << row.strUrl;
    }
}

TEST_F(WebClientTest, RequestGoesDirectWithUserAgent) {
    // A proxy from the environment must not be used: this one refuses.
    const std::string strProxy = s_pRefusing->Url();
    for (const char* pszName : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        setenv(pszName, strProxy.c_str(), 1);
    CWebClient client;
    const char* pszBody = client.Fetch(Url("/agent").c_str());
    for (const char* pszName : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(pszName);
    EXPECT_EQ(bodyOf(pszBody, client.GetBodyLength()), "www.orbelle.example client");
}

TEST_F(WebClientTest, UrlOfAnyLengthIsFetched) {
    const std::string strUrl = Url("/query-length?q=") + std::string(5000, 'q');
    CWebClient client;
    const char* pszBody = client.Fetch(strUrl.c_str());
    EXPECT_EQ(bodyOf(pszBody, client.GetBodyLength()), "5000");
}

TEST_F(WebClientTest, FailedGetReturnsNullAndKeepsPreviousBody) {
    const struct {
        std::string strUrl;
        CURLcode nError;
    } rows[] = {
        {s_pRefusing->Url(), CURLE_COULDNT_CONNECT},
        {Url("/redirect-ftp"), CURLE_UNSUPPORTED_PROTOCOL},
        {Url("/redirect-loop"), CURLE_TOO_MANY_REDIRECTS},
        {Url("/hang"), CURLE_OPERATION_TIMEDOUT},
        {Url("/hang-after-part"), CURLE_OPERATION_TIMEDOUT},
        {Url("/big"), CURLE_FILESIZE_EXCEEDED},
        {Url("/big-chunked"), CURLE_FILESIZE_EXCEEDED},
    };
    for (const auto& row : rows) {
        CWebClient client;
        client.SetLimits(TestLimits(kTestCap - 1));
        const char* pszPrevious = client.Fetch(Url("/ok").c_str());
        ASSERT_NE(pszPrevious, nullptr);

        const auto tStart = Clock::now();
        const char* pszBody = client.Fetch(row.strUrl.c_str());
        EXPECT_LT(Clock::now() - tStart, kTestStall + kSlack) << row.strUrl;
        EXPECT_EQ(client.GetLastError(), static_cast<std::uint32_t>(row.nError)) << row.strUrl;
        ASSERT_EQ(pszBody, nullptr) << row.strUrl;
        EXPECT_EQ(bodyOf(pszPrevious, client.GetBodyLength()), "ok") << row.strUrl;
    }
}

TEST_F(WebClientTest, CancelEndsHangingRequestPromptly) {
    for (const auto tCancelAfter : {0ms, 300ms}) {
        std::atomic<bool> bCancel{tCancelAfter == 0ms};
        CWebClient client(&bCancel);
        std::thread canceller([&] {
            std::this_thread::sleep_for(tCancelAfter);
            bCancel = true;
        });
        const auto tStart = Clock::now();
        EXPECT_EQ(client.Fetch(Url("/hang").c_str()), nullptr);
        EXPECT_LT(Clock::now() - tStart, tCancelAfter + kSlack);
        EXPECT_EQ(client.GetLastError(), static_cast<std::uint32_t>(CURLE_ABORTED_BY_CALLBACK));
        canceller.join();
    }
}

TEST_F(WebClientTest, PostSendsFormAndKeepsWholeReply) {
    const std::string strReply =
        std::string(1000, 'a') + std::string(1000, 'b') + std::string(1000, 'c');
    CWebClient client;
    const char* pszBody = client.Fetch(Url("/form").c_str(), true, "a=1&b=2");
    EXPECT_EQ(bodyOf(pszBody, client.GetBodyLength()), strReply);
    EXPECT_EQ(s_pServer->LastFormType(), kFormType);
    EXPECT_EQ(s_pServer->LastForm(), "a=1&b=2");

    pszBody = client.Fetch(Url("/form").c_str(), true, "a=1&b=2", 3);
    EXPECT_EQ(bodyOf(pszBody, client.GetBodyLength()), strReply);
    EXPECT_EQ(s_pServer->LastForm(), "a=1");

    // The same client goes back to plain GETs.
    pszBody = client.Fetch(Url("/ok").c_str());
    EXPECT_EQ(bodyOf(pszBody, client.GetBodyLength()), "ok");
}

TEST_F(WebClientTest, PostFailsUnlessStatusIs200WithABody) {
    for (const char* pszPath : {"/form-status/201", "/form-status/500", "/form-empty"}) {
        CWebClient client;
        const char* pszPrevious = client.Fetch(Url("/ok").c_str());
        ASSERT_NE(pszPrevious, nullptr);
        ASSERT_EQ(client.Fetch(Url(pszPath).c_str(), true, "a=1"), nullptr) << pszPath;
        EXPECT_EQ(bodyOf(pszPrevious, client.GetBodyLength()), "ok") << pszPath;
    }
}

// A server that answers every path, noting the key header of each request;
// /away/PORT redirects to the same path on 127.0.0.1:PORT, /here to /ok.
class KeyNotingServer {
public:
    KeyNotingServer() {
        m_server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_arrKeys.push_back(req.has_header("API-Key") ? req.get_header_value("API-Key")
                                                              : "<none>");
            }
            if (req.path.starts_with("/away/")) {
                res.set_redirect("http://127.0.0.1:" + req.path.substr(6) + "/landed");
            } else if (req.path == "/here") {
                res.set_redirect("/ok");
            } else {
                res.set_content("ok", "text/plain");
            }
        });
        m_nPort = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~KeyNotingServer() {
        m_server.stop();
        m_thread.join();
    }
    int Port() const { return m_nPort; }
    std::string Url(const std::string& strPath) const {
        return "http://127.0.0.1:" + std::to_string(m_nPort) + strPath;
    }
    std::vector<std::string> Keys() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrKeys;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_nPort = 0;
    std::mutex m_mutex;
    std::vector<std::string> m_arrKeys;
};

// A key in a header goes to the host and port asked, and nowhere else: the
// redirect to the second server is not followed, and says why.
TEST(WebClientRedirectTest, HeadersNeverFollowARedirectToAnotherPort) {
    KeyNotingServer first;
    KeyNotingServer second;
    CWebClient client;
    client.SetHeaders({"API-Key: s3cret"});
    EXPECT_EQ(client.Fetch(first.Url("/away/" + std::to_string(second.Port())).c_str()), nullptr);
    EXPECT_EQ(client.GetFailure(), CWebClient::EFailure::Refused);
    EXPECT_EQ(client.GetStatus(), 302);
    EXPECT_TRUE(second.Keys().empty()) << "the second server was asked";
    EXPECT_EQ(first.Keys(), std::vector<std::string>{"s3cret"});
    EXPECT_NE(client.GetErrorText().find(second.Url("/landed")), std::string::npos)
        << client.GetErrorText();

    // The same host and port keep the headers; without headers any host may
    // be followed, as before.
    const char* pszBody = client.Fetch(first.Url("/here").c_str());
    EXPECT_EQ(bodyOf(pszBody, client.GetBodyLength()), "ok");
    EXPECT_EQ(first.Keys(), (std::vector<std::string>{"s3cret", "s3cret", "s3cret"}));
    CWebClient plain;
    pszBody = plain.Fetch(first.Url("/away/" + std::to_string(second.Port())).c_str());
    EXPECT_EQ(bodyOf(pszBody, plain.GetBodyLength()), "ok");
    EXPECT_EQ(second.Keys(), std::vector<std::string>{"<none>"});
}

TEST(WebClientRedirectTest, WhichRedirectsAreRefused) {
    const struct {
        const char* pszFrom;
        const char* pszTo;
        bool bHeaders;
        const char* pszWhy; // a part of the reason; "" when followed
    } rows[] = {
        {"https://a.example/x", "http://a.example/y", false, "from https to http"},
        {"https://a.example/x", "HTTP://a.example/y", true, "from https to http"},
        {"https://a.example/x", "https://b.example/y", false, ""},
        {"http://a.example/x", "https://a.example/y", false, ""},
        {"http://a.example/x", "/y?k=1", true, ""},
        {"http://a.example/x", "y", true, ""},
        {"http://a.example/x", "http://A.EXAMPLE:80/y", true, ""},
        {"http://a.example/x", "https://a.example/y", true, "another host"},
        {"http://a.example/x", "http://a.example:8080/y", true, "another host"},
        {"http://a.example/x", "http://b.example/y?key=s3cret", true, "b.example/y?key=..."},
        {"http://a.example/x", "//b.example/y", true, "another host"},
    };
    for (const auto& row : rows) {
        const std::string strWhy =
            CWebClient::RefusedRedirect(row.pszFrom, row.pszTo, row.bHeaders);
        if (*row.pszWhy == '\0') {
            EXPECT_EQ(strWhy, "") << row.pszTo;
        } else {
            EXPECT_NE(strWhy.find(row.pszWhy), std::string::npos) << row.pszTo << ": " << strWhy;
        }
        EXPECT_EQ(strWhy.find("s3cret"), std::string::npos) << strWhy;
    }
}

TEST(ShownAddressTest, KeysInAnAddressAreHidden) {
    const struct {
        const char* pszIn;
        const char* pszOut;
    } rows[] = {
        {"http://host/s/a.example?key=s3cret", "http://host/s/a.example?key=..."},
        {"https://u:s3cret@host:8443/p?a=1&b=&c#frag", "https://...@host:8443/p?a=...&b=...&..."},
        {"http://s3cret@host/", "http://...@host/"},
        {"http://host/p/q", "http://host/p/q"},
        {"http://host", "http://host"},
        {"http://host?k=s3cret", "http://host?k=..."},
        {"/sorry/index?continue=s3cret", "/sorry/index?continue=..."},
        {"//u:s3cret@host/p", "//...@host/p"},
        {"host/p?=s3cret", "host/p?..."},
        {"http://host/p?", "http://host/p?"},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ShownAddress(row.pszIn), row.pszOut) << row.pszIn;
    }
}

TEST_F(WebClientTest, BodySinkTakesTheBodyAndKeepsTheCap) {
    CWebClient client;
    STransferLimits limits;
    limits.nMaxBodyBytes = kTestCap;
    client.SetLimits(limits);
    std::string strSunk;
    client.SetBodySink([&](std::string_view strPiece) {
        strSunk.append(strPiece);
        return true;
    });
    // The final reply's headers, after a redirect; the body goes to the sink.
    ASSERT_NE(client.Fetch(Url("/redirect").c_str()), nullptr);
    EXPECT_EQ(strSunk, "target");
    EXPECT_EQ(client.GetBodyLength(), 0);
    EXPECT_EQ(client.GetReplyHeader("content-length"), "6");
    EXPECT_EQ(client.GetReplyHeader("Location"), "");
    // Every byte counts against the cap, streamed or not.
    strSunk.clear();
    limits.nMaxBodyBytes = kTestCap - 1;
    client.SetLimits(limits);
    EXPECT_EQ(client.Fetch(Url("/big").c_str()), nullptr);
    EXPECT_EQ(client.GetFailure(), CWebClient::EFailure::TooLarge);
    // A sink that refuses ends the transfer.
    limits.nMaxBodyBytes = kTestCap;
    client.SetLimits(limits);
    client.SetBodySink([](std::string_view) { return false; });
    EXPECT_EQ(client.Fetch(Url("/big").c_str()), nullptr);
    EXPECT_EQ(client.GetFailure(), CWebClient::EFailure::Cancelled);
}

} // namespace
