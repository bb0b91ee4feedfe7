#include "UI/CFileDialog.h"

#include "Platform/StaticOrder.h"
#include "UI/CRegisteredWindowClass.h"

namespace drl {

namespace {

struct CFileDialogClassHolder {
    CRegisteredWindowClass windowClass;

    ~CFileDialogClassHolder() { windowClass.release(); }
};

DRL_STATIC_ORDER(staticOrder::windowClasses) CFileDialogClassHolder holder;

} // namespace

CErrorList* CFileDialog::init(const CDualString& prefix)
{
    return holder.windowClass.registerClass(prefix, "FileDialog", &CMessageWindow::defaultProc,
                                            "@drlstr_CFileDialog_init_RegClassError Unable to register window class "
                                            "'%1' (error %2).",
                                            DRL_HERE);
}

void CFileDialog::release()
{
    holder.windowClass.release();
}

} // namespace drl
