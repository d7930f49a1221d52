<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>MonitorPage</name>
    <message>
        <source>VELTRA ZIZADEDUD</source>
        <comment>Message box title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Monitor on-access scan is currently disabled. It is recommended to enable the Monitor. Do you want to open the System Preferences now to allow the Veltra system software to be loaded?</source>
        <comment>Message box text</comment>
        <translation>監控器的即時掃描目前已停用。建議啟用監控器。是否現在開啟系統偏好設定，以允許載入 Veltra 系統軟體？</translation>
    </message>
</context>
<context>
    <name>MonitorPageClass</name>
    <message>
        <source>Monitor</source>
        <translation>監控</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>狀態：</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>已啟用</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>已停用</translation>
    </message>
    <message>
        <source>Disabled until next reboot</source>
        <translation>停用至下次重新開機</translation>
    </message>
    <message>
        <source>Disabled for 5 minutes</source>
        <translation>停用 5 分鐘</translation>
    </message>
    <message>
        <source>Disabled for 10 minutes</source>
        <translation>停用 10 分鐘</translation>
    </message>
    <message>
        <source>Disabled for 15 minutes</source>
        <translation>停用 15 分鐘</translation>
    </message>
    <message>
        <source>Disabled for 30 minutes</source>
        <translation>停用 30 分鐘</translation>
    </message>
    <message>
        <source>Disabled for 1 Hours</source>
        <translation>停用 1 小時</translation>
    </message>
    <message>
        <source>Disabled for 2 Hours</source>
        <translation>停用 2 小時</translation>
    </message>
    <message>
        <source>Disabled for 4 Hours</source>
        <translation>停用 4 小時</translation>
    </message>
</context>
</TS>
