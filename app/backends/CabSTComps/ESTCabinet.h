// The exception of the cabinet reader and writer, built from the library's error record.
#pragma once
#include <QString>
#include <stdexcept>

#include "cabinet_api.h"

namespace pellora {

class ESTCabinet : public std::runtime_error {
public:
    // systemCode: the writer passes the record's error type, the reader the last
    // file-access error its callbacks saw.
    ESTCabinet(const ERF& erf, bool isCompression, int systemCode);

    int ErrorCode() const { return errorCode_; }
    int ErrorType() const { return errorType_; }
    bool ErrorFlag() const { return errorFlag_; }
    bool IsCompressionError() const { return isCompression_; }
    QString Message() const { return message_; }

    static QString CompressionErrorText(int code);
    static QString DecompressionErrorText(int code);
    static QString BuildMessage(int code, bool flag, int systemCode, bool isCompression);

private:
    int errorCode_;
    int errorType_;
    bool errorFlag_;
    bool isCompression_;
    QString message_;
};

}  // namespace pellora
