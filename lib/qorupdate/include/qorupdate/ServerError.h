#pragma once
// Result codes of the update servers, carried in the int32 code fields of their answers,
// and the codes the update sessions report themselves. 0 means success.
namespace Veltra::ZizaDedud::UpdateServer::Service {

enum ServerError : int {
    NoError = 0,
    UnknownServerError = 5117,      // an error of the update server without description
    InvalidParameter = 5701,
    InvalidLoginData = 5703,
    FileNotObtained = 5705,         // session: the file list or a listed file could not be obtained
    InvalidInstruction = 5706,      // session: update information or confirmation failed
    DatabaseAccessFailed = 5710,
    DatabaseOperationFailed = 5711,
    AlreadyUpToDate = 5713,         // the installed signatures are current
    UpdateAlreadyRunning = 5714,    // only one update may run at a time
    AuthenticationFailed = 5722,
    ProductNotSupported = 5723,
    CountryNotAllowed = 5726,
};

} // namespace Veltra::ZizaDedud::UpdateServer::Service
