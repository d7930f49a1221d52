<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>UpdatePage</name>
    <message>
        <source>Error - Update is not allowed</source>
        <comment>Update status</comment>
        <translation>錯誤 - 不允許更新</translation>
    </message>
    <message>
        <source>Error - Update is not allowed in this country</source>
        <comment>Update status</comment>
        <translation>錯誤 - 此國家/地區不允許更新</translation>
    </message>
    <message>
        <source>Error - authentication failed</source>
        <comment>Update status</comment>
        <translation>錯誤 - 驗證失敗</translation>
    </message>
    <message>
        <source>Error - signature UpToDate</source>
        <comment>Update status</comment>
        <translation>錯誤 - 病毒碼已是最新</translation>
    </message>
    <message>
        <source>Error by database operation</source>
        <comment>Update status</comment>
        <translation>資料庫作業錯誤</translation>
    </message>
    <message>
        <source>Error while loading files</source>
        <comment>Update status</comment>
        <translation>載入檔案時發生錯誤</translation>
    </message>
    <message>
        <source>Error while opening database</source>
        <comment>Update status</comment>
        <translation>開啟資料庫時發生錯誤</translation>
    </message>
    <message>
        <source>Error while opening file</source>
        <comment>Update status</comment>
        <translation>開啟檔案時發生錯誤</translation>
    </message>
    <message>
        <source>Error while processing update</source>
        <comment>Update status</comment>
        <translation>處理更新時發生錯誤</translation>
    </message>
    <message>
        <source>Error, because login data deleted</source>
        <comment>Update status</comment>
        <translation>錯誤，登入資料已被刪除</translation>
    </message>
    <message>
        <source>Error, invalid instruction</source>
        <comment>Update status</comment>
        <translation>錯誤，無效指令</translation>
    </message>
    <message>
        <source>Error, invalid login data</source>
        <comment>Update status</comment>
        <translation>錯誤，登入資料無效</translation>
    </message>
    <message>
        <source>Error, invalid parameter</source>
        <comment>Update status</comment>
        <translation>錯誤，無效參數</translation>
    </message>
    <message>
        <source>Finished successfully</source>
        <comment>Update status</comment>
        <translation>已成功完成</translation>
    </message>
    <message>
        <source>No update files on server</source>
        <comment>Update status</comment>
        <translation>伺服器上沒有更新檔案</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation>尚未執行。</translation>
    </message>
    <message>
        <source>Program updates are not installed from this page on this system.</source>
        <comment>Update status</comment>
        <translation>在此系統上，程式更新不透過此頁面安裝。</translation>
    </message>
    <message>
        <source>Running</source>
        <comment>Update status</comment>
        <translation>正在執行</translation>
    </message>
    <message>
        <source>Updating ...</source>
        <comment>Update status</comment>
        <translation>正在更新...</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <comment>Message box text</comment>
        <translation>連接埠必須是 1 到 65535 之間的數字。</translation>
    </message>
    <message>
        <source>No proxy settings</source>
        <comment>Connection info</comment>
        <translation>無 Proxy 設定</translation>
    </message>
    <message>
        <source>Using access data from HQS</source>
        <comment>Connection info</comment>
        <translation>使用來自 ManagementServer 的存取資料</translation>
    </message>
    <message>
        <source>Today </source>
        <comment>Update status</comment>
        <translation>今天 </translation>
    </message>
    <message>
        <source>Yesterday </source>
        <comment>Update status</comment>
        <translation>昨天 </translation>
    </message>
</context>
<context>
    <name>UpdatePageClass</name>
    <message>
        <source>Access data</source>
        <translation>存取資料</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>每天</translation>
    </message>
    <message>
        <source>Do not use access data from ManagementServer</source>
        <translation>不使用來自 ManagementServer 的存取資料</translation>
    </message>
    <message>
        <source>Download virus signature updates from ManagementServer</source>
        <translation>從 ManagementServer 下載病毒碼更新</translation>
    </message>
    <message>
        <source>Download virus signature updates from ManagementServer,
or independently if no connection to ManagementServer can
be established.</source>
        <translation>從 ManagementServer 下載病毒碼更新，
如果無法連線到 ManagementServer，
則獨立下載。</translation>
    </message>
    <message>
        <source>Download virus signature updates independently</source>
        <translation>獨立下載病毒碼更新</translation>
    </message>
    <message>
        <source>Engine A:</source>
        <translation>引擎 A：</translation>
    </message>
    <message>
        <source>Engine B:</source>
        <translation>引擎 B：</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>表單</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>主機：</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>每小時</translation>
    </message>
    <message>
        <source>Last update:</source>
        <translation>上次更新：</translation>
    </message>
    <message>
        <source>Manually</source>
        <translation>手動</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>無法使用</translation>
    </message>
    <message>
        <source>Not yet done</source>
        <translation>尚未執行</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密碼：</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>連接埠：</translation>
    </message>
    <message>
        <source>Program update</source>
        <translation>程式更新</translation>
    </message>
    <message>
        <source>Proxy server</source>
        <translation>Proxy 伺服器</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重設</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>排程</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Update Source</source>
        <translation>更新來源</translation>
    </message>
    <message>
        <source>Use proxy server</source>
        <translation>使用 Proxy 伺服器</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>使用者名稱：</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>版本：</translation>
    </message>
    <message>
        <source>Virus signature update</source>
        <translation>更新病毒碼</translation>
    </message>
</context>
</TS>
