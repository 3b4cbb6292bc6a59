/*
 * Runs the port-by-port requests. askNext sends the request for askedPort and arms the single-shot
 * timer, and answered advances the count, then asks again or stops. A timeout stops the chain
 * before calling unanswered.
 */
#include "monitor/core/PortConfigurationChain.h"

PortConfigurationChain::PortConfigurationChain(QObject *parent) : QObject(parent)
{
    answerTimer.setSingleShot(true);
    answerTimer.setInterval(AnswerTimeoutMs);
    connect(&answerTimer, &QTimer::timeout, this, &PortConfigurationChain::answerTimerTimeout);
}

void PortConfigurationChain::begin(int count)
{
    answerTimer.stop();
    m_running = true;
    m_count = count;
    m_received = 0;
}

void PortConfigurationChain::start(int count)
{
    begin(count);
    askNext();
}

bool PortConfigurationChain::askNext()
{
    if (!m_running)
        return false;
    // With no ask set, the request counts as queued and only the timer runs.
    if (ask && !ask(askedPort())) {
        stop();
        return false;
    }
    answerTimer.start();
    return true;
}

bool PortConfigurationChain::answered(int port)
{
    // An answer for any other port leaves the chain and its timer as they are.
    if (!m_running || port != askedPort())
        return false;
    ++m_received;
    if (m_received < m_count)
        askNext();
    else
        stop();
    return true;
}

void PortConfigurationChain::stop()
{
    m_running = false;
    answerTimer.stop();
}

void PortConfigurationChain::answerTimerTimeout()
{
    if (!m_running)
        return;
    stop();
    if (unanswered)
        unanswered(askedPort());
}
