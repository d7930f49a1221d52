#pragma once
// Members and values of the web-filter plug-in's JSON report.
namespace VELTRA {

inline constexpr const char* JSON_REASON_TAG = "reason";                       // why the plug-in acted
inline constexpr const char* JSON_VIR_TAG = "virus";                           // a virus was found
inline constexpr const char* JSON_BL_TAG = "malware";                          // the URL is on the malware list
inline constexpr const char* JSON_ADM_BLOCK_TAG = "admin_blocked";             // an administrator rule
inline constexpr const char* JSON_ADM_MIME_BLOCK_TAG = "mime_blocked";         // a blocked content type
inline constexpr const char* JSON_ADM_CLIENT_IP_BLOCK_TAG = "client_ip_blocked"; // a blocked client address
inline constexpr const char* JSON_ADM_DOMAIN_BLOCK_TAG = "domain_blocked";     // a blocked domain
inline constexpr const char* JSON_INFO_TAG = "info";                           // scan result line of a virus report
inline constexpr const char* JSON_USERNAME_TAG = "user_name";
inline constexpr const char* JSON_CLIENT_IP_TAG = "client_ip";

} // namespace VELTRA
