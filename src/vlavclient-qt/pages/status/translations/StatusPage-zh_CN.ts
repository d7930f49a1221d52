<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>StatusPage</name>
    <message>
        <source>Your computer is being protected</source>
        <comment>Protection status</comment>
        <translation>您的计算机正受到保护</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <comment>Protection status</comment>
        <translation>您的计算机存在风险</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation>尚未执行。</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2</source>
        <comment>Scan result</comment>
        <translation>可疑项 %1，病毒 %2</translation>
    </message>
    <message>
        <source>No virus found.</source>
        <comment>Scan result</comment>
        <translation>未发现病毒。</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Scan stauts</comment>
        <translation>尚未执行。</translation>
    </message>
    <message>
        <source>Today </source>
        <comment>Scan info</comment>
        <translation>今天 </translation>
    </message>
    <message>
        <source>Yesterday </source>
        <comment>Scan info</comment>
        <translation>昨天 </translation>
    </message>
</context>
<context>
    <name>StatusPageClass</name>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <translation>您的计算机存在风险</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>监控</translation>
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
        <source>Disabled for 1 hour</source>
        <translation>禁用 1 小时</translation>
    </message>
    <message>
        <source>Disabled for 2 hours</source>
        <translation>禁用 2 小时</translation>
    </message>
    <message>
        <source>Disabled for 4 hours</source>
        <translation>禁用 4 小时</translation>
    </message>
    <message>
        <source>Latest scan</source>
        <translation>最近扫描</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <translation>尚未执行。</translation>
    </message>
    <message>
        <source>Scan computer now</source>
        <translation>立即扫描计算机</translation>
    </message>
    <message>
        <source>Latest update</source>
        <translation>最近更新</translation>
    </message>
    <message>
        <source>Update now</source>
        <translation>立即更新</translation>
    </message>
</context>
</TS>
