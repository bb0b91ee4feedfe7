#pragma once
// A second X client for clipboard tests: another program on the display,
// with its own connection, that reads the CLIPBOARD selection or owns it.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "Platform/CMessagePump.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace drl::test {

// Another program on the display, on a thread of its own with its own
// connection: it reads the clipboard, or owns it and answers as told.
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr))
    {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = atom("CLIPBOARD");
        property_ = atom("OTHER_CLIENT_DATA");
    }
    ~OtherClient()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        XCloseDisplay(display_);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

    // Asks the owner for target (the caller pumps meanwhile); the property's
    // type and bytes, or None when the owner refused or never answered.
    struct Reply {
        Atom type = None;
        std::string bytes;
    };
    void startRead(Atom target)
    {
        thread_ = std::thread([this, target] {
            XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
            XFlush(display_);
            XEvent event{};
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event)) {
                if (std::chrono::steady_clock::now() > deadline) {
                    done_ = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (event.xselection.property != None)
                reply_ = property(event.xselection.property);
            done_ = true;
        });
    }
    // Runs pump until the read is done (by default the test pumps the
    // messages itself; a host-driven test passes its idle call).
    Reply finishRead(const std::function<void()>& pump = [] { CMessagePump::pumpMessages(); })
    {
        while (!done_) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread_.join();
        done_ = false;
        return std::exchange(reply_, Reply{});
    }

    // Owns the clipboard and answers requests for target with bytes (refuses
    // others); a silent owner never answers.
    void own(Atom target, std::string bytes, bool isSilent)
    {
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        XSync(display_, False);
        thread_ = std::thread([this, target, bytes, isSilent] {
            while (!stop_) {
                XEvent event{};
                if (isSilent || !XCheckTypedWindowEvent(display_, window_, SelectionRequest, &event)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                answer(event.xselectionrequest, target, bytes);
            }
        });
    }

private:
    Reply property(Atom name)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, window_, name, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                           &remaining, &data);
        const std::size_t size = format == 32 ? count * sizeof(long) : count * static_cast<std::size_t>(format / 8);
        Reply reply{type, std::string(reinterpret_cast<const char*>(data), data ? size : 0)};
        if (data)
            XFree(data);
        return reply;
    }

    void answer(const XSelectionRequestEvent& request, Atom target, const std::string& bytes)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = None;
        if (request.target == target) {
            XChangeProperty(display_, request.requestor, request.property, target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    Display* display_;
    Window window_ = 0;
    Atom clipboard_ = 0, property_ = 0;
    std::thread thread_;
    std::atomic<bool> done_{false}, stop_{false};
    Reply reply_;
};

} // namespace drl::test
