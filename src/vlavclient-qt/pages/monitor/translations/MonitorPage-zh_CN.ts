<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
        <translation>监控器的实时扫描当前已禁用。建议启用监控器。是否现在打开系统偏好设置，以允许加载 Veltra 系统软件？</translation>
    </message>
</context>
<context>
    <name>MonitorPageClass</name>
    <message>
        <source>Monitor</source>
        <translation>监控</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>状态：</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>已启用</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>已禁用</translation>
    </message>
    <message>
        <source>Disabled until next reboot</source>
        <translation>禁用至下次重启</translation>
    </message>
    <message>
        <source>Disabled for 5 minutes</source>
        <translation>禁用 5 分钟</translation>
    </message>
    <message>
        <source>Disabled for 10 minutes</source>
        <translation>禁用 10 分钟</translation>
    </message>
    <message>
        <source>Disabled for 15 minutes</source>
        <translation>禁用 15 分钟</translation>
    </message>
    <message>
        <source>Disabled for 30 minutes</source>
        <translation>禁用 30 分钟</translation>
    </message>
    <message>
        <source>Disabled for 1 Hours</source>
        <translation>禁用 1 小时</translation>
    </message>
    <message>
        <source>Disabled for 2 Hours</source>
        <translation>禁用 2 小时</translation>
    </message>
    <message>
        <source>Disabled for 4 Hours</source>
        <translation>禁用 4 小时</translation>
    </message>
</context>
</TS>
