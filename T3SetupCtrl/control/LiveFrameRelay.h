#pragma once

#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <QImage>

// The live view's relay, shared by the controllers of both programs: the link's receive task is
// switched to the live interface, each complete 640 x 360 frame is converted and handed on, and
// the next frame is asked for only once the previous one has been handed on, so exactly one
// frame request is outstanding at any time. Link is a module link with the receive-task, frame
// request and stopSendFrame operations of CamDevCtrl. GUI thread only.

// The converter's RGB buffer, 691,200 bytes, allocated on first use and kept for the process.
extern unsigned char* rgb888Data;

// Writes the 640 x 360 grey frame at grey into rgb888Data (R = G = B) and makes out a 640 x 360
// RGB888 image that refers to that buffer without a copy: the next conversion overwrites what
// out shows, so a receiver that keeps the picture copies it (a pixmap) at once.
void ConvertToQHalfMonoImage(const unsigned char* grey, QImage& out);

// Switches the receive task to the live interface. Waits in nested event loops while the
// running task ends.
template <class Link> void switchReceiveTaskToLive(Link& link)
{
    link.DeleteThread();
    link.SetThreadAVMode(true);
    link.CreateRecvPacketThread();
}

// Asks for the first frame and lets every relayed frame ask for the next.
template <class Link> void requestFirstLiveFrame(Link& link)
{
    link.request_sendframe();
    Link::stopSendFrame = 0;
}

// Ends the live view: no further frame is asked for, and the receive task goes back to the
// command interface once it has drained the frame in flight.
template <class Link> void stopLiveRelay(Link& link)
{
    Link::stopSendFrame = 1;
    link.DeleteThread();
    link.SetThreadAVMode(false);
    link.CreateRecvPacketThread();
}

// One frame signalled by the link: a frame of 230,400 bytes is converted and handed to show(image),
// then the next frame is asked for unless the live view was stopped; a frame of any other size
// is dropped and nothing more is asked for. Returns whether the frame was handed on.
template <class Link, class Show> bool relayLiveFrame(Link& link, const unsigned char* buf, int size, Show&& show)
{
    if (buf == nullptr || size != ModuleProtocol::kLiveFrameBytes)
        return false;
    QImage image;
    ConvertToQHalfMonoImage(buf, image);
    show(image);
    if (Link::stopSendFrame == 0)
        link.request_sendframe();
    return true;
}
