<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>UpdatePage</name>
    <message>
        <source>Error - Update is not allowed</source>
        <comment>Update status</comment>
        <translation>错误 - 不允许更新</translation>
    </message>
    <message>
        <source>Error - Update is not allowed in this country</source>
        <comment>Update status</comment>
        <translation>错误 - 此国家/地区不允许更新</translation>
    </message>
    <message>
        <source>Error - authentication failed</source>
        <comment>Update status</comment>
        <translation>错误 - 身份验证失败</translation>
    </message>
    <message>
        <source>Error - signature UpToDate</source>
        <comment>Update status</comment>
        <translation>错误 - 签名已是最新</translation>
    </message>
    <message>
        <source>Error by database operation</source>
        <comment>Update status</comment>
        <translation>数据库操作错误</translation>
    </message>
    <message>
        <source>Error while loading files</source>
        <comment>Update status</comment>
        <translation>加载文件时出错</translation>
    </message>
    <message>
        <source>Error while opening database</source>
        <comment>Update status</comment>
        <translation>打开数据库时出错</translation>
    </message>
    <message>
        <source>Error while opening file</source>
        <comment>Update status</comment>
        <translation>打开文件时出错</translation>
    </message>
    <message>
        <source>Error while processing update</source>
        <comment>Update status</comment>
        <translation>处理更新时出错</translation>
    </message>
    <message>
        <source>Error, because login data deleted</source>
        <comment>Update status</comment>
        <translation>错误，登录数据已被删除</translation>
    </message>
    <message>
        <source>Error, invalid instruction</source>
        <comment>Update status</comment>
        <translation>错误，无效指令</translation>
    </message>
    <message>
        <source>Error, invalid login data</source>
        <comment>Update status</comment>
        <translation>错误，登录数据无效</translation>
    </message>
    <message>
        <source>Error, invalid parameter</source>
        <comment>Update status</comment>
        <translation>错误，无效参数</translation>
    </message>
    <message>
        <source>Finished successfully</source>
        <comment>Update status</comment>
        <translation>已成功完成</translation>
    </message>
    <message>
        <source>No update files on server</source>
        <comment>Update status</comment>
        <translation>服务器上没有更新文件</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation>尚未执行。</translation>
    </message>
    <message>
        <source>Program updates are not installed from this page on this system.</source>
        <comment>Update status</comment>
        <translation>在此系统上，程序更新不通过此页面安装。</translation>
    </message>
    <message>
        <source>Running</source>
        <comment>Update status</comment>
        <translation>正在运行</translation>
    </message>
    <message>
        <source>Updating ...</source>
        <comment>Update status</comment>
        <translation>正在更新...</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <comment>Message box text</comment>
        <translation>端口必须是 1 到 65535 之间的数字。</translation>
    </message>
    <message>
        <source>No proxy settings</source>
        <comment>Connection info</comment>
        <translation>无代理设置</translation>
    </message>
    <message>
        <source>Using access data from HQS</source>
        <comment>Connection info</comment>
        <translation>使用来自 ManagementServer 的访问数据</translation>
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
        <translation>访问数据</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>每天</translation>
    </message>
    <message>
        <source>Do not use access data from ManagementServer</source>
        <translation>不使用来自 ManagementServer 的访问数据</translation>
    </message>
    <message>
        <source>Download virus signature updates from ManagementServer</source>
        <translation>从 ManagementServer 下载病毒签名更新</translation>
    </message>
    <message>
        <source>Download virus signature updates from ManagementServer,
or independently if no connection to ManagementServer can
be established.</source>
        <translation>从 ManagementServer 下载病毒签名更新，
如果无法连接到 ManagementServer，
则独立下载。</translation>
    </message>
    <message>
        <source>Download virus signature updates independently</source>
        <translation>独立下载病毒签名更新</translation>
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
        <translation>表单</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>主机：</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>每小时</translation>
    </message>
    <message>
        <source>Last update:</source>
        <translation>上次更新：</translation>
    </message>
    <message>
        <source>Manually</source>
        <translation>手动</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>不可用</translation>
    </message>
    <message>
        <source>Not yet done</source>
        <translation>尚未执行</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>端口：</translation>
    </message>
    <message>
        <source>Program update</source>
        <translation>程序更新</translation>
    </message>
    <message>
        <source>Proxy server</source>
        <translation>代理服务器</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>计划</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Update Source</source>
        <translation>更新来源</translation>
    </message>
    <message>
        <source>Use proxy server</source>
        <translation>使用代理服务器</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>用户名：</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>版本：</translation>
    </message>
    <message>
        <source>Virus signature update</source>
        <translation>更新病毒签名</translation>
    </message>
</context>
</TS>
