/*
 * Checks how a caught failure becomes the text of an error report and where that text goes. Two
 * helpers turn a throwing function into an exception pointer and that pointer into report text, so
 * a table can hold whole chains of nested failures. The sending test swaps the log sink and uses a
 * recording server to see both outlets.
 */
#include "statistic/ErrorController.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/Log.h"
#include "scene/Canvas.h"
#include "support/TestPlatform.h"

namespace reporttest {
// A failure that wraps the one being handled when it is raised.
struct Wrapped : std::runtime_error, std::nested_exception {
    using std::runtime_error::runtime_error;
};
}  // namespace reporttest

namespace parlevo::statistic {
namespace {
using reporttest::Wrapped;

// Keeps what sendErrorToServer receives, in order; the other two calls of the interface are
// ignored.
struct RecordingServer final : scene::ServerExchange {
    std::vector<std::pair<std::string, std::string>> errors;
    void start(managerAchievements&) override {}
    void sendAchivToServer(managerAchievements&, statistic&) override {}
    void sendErrorToServer(const std::string& text, const std::string& session) override {
        errors.emplace_back(text, session);
    }
};

// Runs f and keeps what it throws. A real throw matters for Wrapped, which captures the failure
// being handled at that moment. If f returns normally the result is null, which reportOf must not
// be given, as rethrowing a null pointer is undefined.
std::exception_ptr raised(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Rethrowing gives a reference to the original object, so its real type is still known when the
// text is built.
std::string reportOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return ErrorController::reportText(e);
    }
}

TEST(ErrorController, ReportNamesTheFailureAndJoinsTheMessagesOfTheChain) {
    struct Case {
        const char* what;
        std::exception_ptr failure;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"plain", raised([] { throw std::runtime_error("story file broken"); }),
         "StackTrace: std::runtime_error story file broken"},
        {"never raised", std::make_exception_ptr(std::logic_error("built by hand")),
         "StackTrace: std::logic_error built by hand"},
        {"three deep with an empty middle message", raised([] {
             // Three links, outermost last. The messages are joined without a separator, "answer
             // failed: " + "" + "no thread 7", and only the outermost type is named.
             try {
                 try {
                     throw std::out_of_range("no thread 7");
                 } catch (...) {
                     throw Wrapped("");
                 }
             } catch (...) {
                 throw Wrapped("answer failed: ");
             }
         }),
         "StackTrace: reporttest::Wrapped answer failed: no thread 7"},
        {"empty message, nothing nested", std::make_exception_ptr(Wrapped("")), "StackTrace: reporttest::Wrapped "},
        {"nested value without a message", raised([] {
             // An int has no message, so it adds nothing and the report ends after "outer".
             try {
                 throw 42;
             } catch (...) {
                 throw Wrapped("outer");
             }
         }),
         "StackTrace: reporttest::Wrapped outer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reportOf(c.failure), c.text);
    }
}

TEST(ErrorController, SendingLogsTheReportAndReachesTheServerWhenThere) {
    testing::TestPlatform p;
    RecordingServer server;
    scene::Canvas withServer(p.services);
    withServer.server = &server;
    scene::Canvas withoutServer(p.services);
    const std::runtime_error failure("queue step failed");
    const std::string text = "StackTrace: std::runtime_error queue step failed";

    // The null canvas counts as one without a server: the report is still logged.
    for (scene::Canvas* canvas : {&withServer, &withoutServer, static_cast<scene::Canvas*>(nullptr)}) {
        std::vector<std::pair<platform::LogLevel, std::string>> lines;
        // The previous sink is put back before the checks, because this one refers to lines, which
        // ends with the loop pass.
        auto previous = platform::Log::setSink(
            [&](platform::LogLevel level, std::string_view line) { lines.emplace_back(level, std::string(line)); });
        ErrorController::sendErrorStack(failure, "SESSION", canvas);
        platform::Log::setSink(std::move(previous));
        EXPECT_EQ(lines, (std::vector<std::pair<platform::LogLevel, std::string>>{{platform::LogLevel::Error, text}}));
    }
    // Three reports were sent, but just one canvas has a server.
    EXPECT_EQ(server.errors, (std::vector<std::pair<std::string, std::string>>{{text, "SESSION"}}));
}

}  // namespace
}  // namespace parlevo::statistic
