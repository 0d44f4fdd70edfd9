#pragma once

namespace simulator {

// Faults of the simulated module's answers to the host's commands (every report it sends but the
// data and end reports of image transfers, which ReportFaults shapes), as a test or the
// environment chooses them. Not thread-safe: the module applies it on its worker thread under
// its state lock.
class AnswerFaults {
public:
    // Sends every answer twice in a row, as a module that answers each command twice.
    AnswerFaults& answerTwice(bool twice = true);

    // How many times each answer goes out.
    int copies() const { return m_twice ? 2 : 1; }

private:
    bool m_twice = false;
};

}  // namespace simulator
