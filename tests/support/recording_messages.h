/*
 * Records every message, error line, notification and question sent through Messages into public
 * vectors for tests to inspect, and answers questions from a queue before falling back to a fixed
 * answer. Construction installs it through SetMessages and destruction clears that, so it collects
 * only while in scope.
 */
#pragma once
// A Messages sink for tests: records everything and answers as told.
#include <deque>
#include <string>
#include <vector>

#include "common/messages.h"

namespace tandrel::testing {

class RecordingMessages : public Messages {
public:
    RecordingMessages() { SetMessages(this); }
    ~RecordingMessages() override { SetMessages(nullptr); }

    void ShowMessage(MessageKind kind, const std::string& text) override { shown.push_back(text); }
    void AddErrorLine(const std::string& text) override { errorLines.push_back(text); }
    void ShowNotification(const std::string& text) override { notifications.push_back(text); }
    // Every question is recorded whatever the answer; with two answers queued, the third Ask
    // returns answer.
    MessageAnswer Ask(AskButtons buttons, const std::string& text, const std::string& caption) override {
        questions.push_back(text);
        if (answers.empty()) return answer;
        const MessageAnswer next = answers.front();
        answers.pop_front();
        return next;
    }
    bool IsCtrlHeld() override { return ctrlHeld; }
    bool IsFullScreenAppInFront() override { return fullScreen; }

    std::vector<std::string> shown, errorLines, notifications, questions;
    MessageAnswer answer = MessageAnswer::Cancel;
    // Answers for the next questions, in order; then answer again.
    std::deque<MessageAnswer> answers;
    bool ctrlHeld = false;
    bool fullScreen = false;
};

}  // namespace tandrel::testing
