#pragma once
// Turns a failure into an error report for the statistics server.
#include <exception>
#include <string>

namespace parlevo::scene {
class Canvas;
}

namespace parlevo::statistic {

class ErrorController {
public:
    // "StackTrace: " + trace + " " + the messages of the failure and of its nested failures.
    static std::string reportText(const std::exception& e);
    // Logs the report and sends it with the session identifier when the canvas has a server exchange.
    static void sendErrorStack(const std::exception& e, const std::string& gameSession, scene::Canvas* canvas);
};

}  // namespace parlevo::statistic
