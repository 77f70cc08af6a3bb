#pragma once

// Every error the program raises itself, in one place: the base TError and
// its kinds. A front end shows an error's message as detail, under the run's
// own short message; a stage that absorbs a failure catches one of these
// kinds by name.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace cep {

/// The base of every error the program raises itself. Its message is the
/// reason a front end shows as detail, under the run's own short message.
class TError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// An input/output error of a file routine; Code() is the system's errno.
class TInOutError : public TError {
  public:
    TInOutError(const std::string& message, int code) : TError(message), FCode(code) {}
    int Code() const { return FCode; }

  private:
    int FCode;
};

/// What kind of failure a database error is, as the engine's status codes
/// tell it; the adapter decides it once, where the codes are known.
enum class TDatabaseFailure {
    Other,
    KeyViolation,    ///< a row with the same key exists
    DataRejected,    ///< the row's values do not fit: too long, NULL, a check
    LockConflict,    ///< another transaction holds the row or the table
    NoPermission,    ///< the user lacks the right
    UnknownObject,   ///< no such table, column or index
    ConnectionLost,  ///< the connection broke; its open work is lost
    Cancelled,       ///< the operation was cancelled on request
    LoginRefused,    ///< the server does not know the user name and password
    HeldElsewhere,   ///< a local file another engine instance (a server) holds
};

/// The one error the engine raises: the server's full message text, the
/// status codes that came with it and the kind of failure they make.
class TDatabaseError : public TError {
  public:
    TDatabaseError(const std::string& message, std::vector<intptr_t> codes = {},
                   TDatabaseFailure failure = TDatabaseFailure::Other)
        : TError(message), FCodes(std::move(codes)), FFailure(failure) {}

    /// Firebird status codes (isc_arg_gds values) in the order the server gave them.
    const std::vector<intptr_t>& Codes() const { return FCodes; }
    bool HasCode(intptr_t code) const {
        return std::find(FCodes.begin(), FCodes.end(), code) != FCodes.end();
    }
    TDatabaseFailure Failure() const { return FFailure; }
    bool IsKeyViolation() const { return FFailure == TDatabaseFailure::KeyViolation; }
    /// True when the statement's own values were refused (a key violation, a
    /// value too long, a NULL, a check): the row is refused, nothing else broke.
    bool IsRowRefused() const {
        return FFailure == TDatabaseFailure::KeyViolation ||
               FFailure == TDatabaseFailure::DataRejected;
    }

  private:
    std::vector<intptr_t> FCodes;
    TDatabaseFailure FFailure;
};

/// Failure to find or write out a data set: "Resource NAME not found",
/// "Cannot create file FILE", "Stream write error".
class TDataSetError : public TError {
  public:
    using TError::TError;
};

/// A data set whose lines are not all records of its layout.
class TReleaseError : public TError {
  public:
    using TError::TError;
};

/// A record layout the program cannot read: a field's position or length
/// that is no decimal number. A fault of the program, not of the data.
class TLayoutError : public TError {
  public:
    using TError::TError;
};

}  // namespace cep
