/*
 * Stores the choice that copies() reads, returning itself for chained calls.
 */
#include "simulator/AnswerFaults.h"

namespace simulator {

AnswerFaults& AnswerFaults::answerTwice(bool twice)
{
    m_twice = twice;
    return *this;
}

}  // namespace simulator
