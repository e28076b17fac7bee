// ACE archives through Pellora's ACE library: listing (headers, comment) and testing (every
// decoder, decryption, volumes), answered as a caller without a user would answer.
#include <cstring>

#include "AceOperation.h"
#include "FuzzInput.h"

namespace {

char gPassword[] = "secret";

int Ok(pACECallbackStruc) { return ACE_CALLBACK_RETURN_OK; }

// OK to every question, as a run without a user answers: a missing next volume must then end
// the run, not bring the question back for ever.
int Request(pACECallbackStruc r) {
    if (r->Global.StructureType == ACE_CALLBACK_TYPE_ARCHIVEDFILE && r->Global.Code == ACE_CALLBACK_REQUEST_PASSWORD)
        r->ArchivedFile.GlobalData->DecryptPassword = gPassword;
    return ACE_CALLBACK_RETURN_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = pelfuzz::InputFile(data, size, ".ace");
    static char comment[8192];
    for (int operation : {ACE_CALLBACK_OPERATION_LIST, ACE_CALLBACK_OPERATION_TEST}) {
        tACEGlobalDataStruc global{};
        global.MaxArchiveTestBytes = 131071;
        global.MaxFileBufSize = 80000;
        global.CommentBuf = comment;
        global.CommentBufSize = sizeof comment - 1;
        global.InfoCallbackProc = &Ok;
        global.ErrorCallbackProc = &Ok;
        global.RequestCallbackProc = &Request;
        global.StateCallbackProc = &Ok;
        plr::ace::OperationRequest request;
        request.operation = operation;
        request.archive = path;
        plr::ace::AceOperation(global, request).Run();
    }
    return 0;
}
