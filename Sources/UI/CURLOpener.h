#pragma once
// The object behind the editor's web links (registry tag "ui:url-opener"):
// the event "open-url" opens the address of its attribute "url" in the
// user's default browser. Only web addresses ("http://" or "https://", the
// scheme in any case) are opened; anything else would let a document start
// a local program or open a local file, so it is refused with a log line and
// the event still succeeds.
#include "Core/CObject.h"

namespace drl {

class CURLOpener : public CObject {
public:
    // Opens the "url" attribute's address: true when the browser (its
    // launcher) was started; false, with a log line, when not.
    virtual bool openAddress();

    // openAddress; params are not read. Never fails.
    virtual CErrorList* onOpenUrl(CAttrMap& params);

    DRL_EVENT_HANDLER(CURLOpener, onOpenUrl)
    static void registerMembers(CClassDescriptor* descriptor);

    // The address as it is handed to the browser: its UTF-8 bytes with
    // blanks, control characters and bytes from 0x80 on percent-encoded ("%"
    // itself stays). False, with out empty, for an address that is not an
    // http or https address.
    static bool encodeAddress(const CDualString& address, CDualString& out);
};

} // namespace drl
