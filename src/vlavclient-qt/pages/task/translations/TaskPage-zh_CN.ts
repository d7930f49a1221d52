<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ScopeChooser</name>
    <message>
        <source>Add folder ...</source>
        <comment>Button text</comment>
        <translation>添加文件夹...</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Button text</comment>
        <translation>删除</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Dialog title</comment>
        <translation>范围</translation>
    </message>
</context>
<context>
    <name>TaskEditDialog</name>
    <message>
        <source>OK</source>
        <comment>Button text</comment>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Button text</comment>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>TaskEditDialogClass</name>
    <message>
        <source>All files</source>
        <translation>所有文件</translation>
    </message>
    <message>
        <source>Allow the user to halt or cancel the scan job</source>
        <translation>允许用户暂停或取消扫描任务</translation>
    </message>
    <message>
        <source>Archives</source>
        <translation>压缩包</translation>
    </message>
    <message>
        <source>Both engines - optimized performance (recommended)</source>
        <translation>两个引擎 - 优化性能（推荐）</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>每天</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>清除病毒</translation>
    </message>
    <message>
        <source>Email archives</source>
        <translation>电子邮件存档</translation>
    </message>
    <message>
        <source>File types:</source>
        <translation>文件类型：</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>星期五</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>组</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>启发式</translation>
    </message>
    <message>
        <source>High (short scan time)</source>
        <translation>高（扫描时间短）</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>每小时</translation>
    </message>
    <message>
        <source>If disinfection fails:</source>
        <translation>如果清除失败：</translation>
    </message>
    <message>
        <source>Job Name:</source>
        <translation>任务名称：</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>仅记录</translation>
    </message>
    <message>
        <source>Low (long scan time)</source>
        <translation>低（扫描时间长）</translation>
    </message>
    <message>
        <source>Medium (medium scan time)</source>
        <translation>中（扫描时间中等）</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>星期一</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>每月</translation>
    </message>
    <message>
        <source>Move file to Quarantine</source>
        <translation>将文件移至隔离区</translation>
    </message>
    <message>
        <source>Notify the user when a virus has been found</source>
        <translation>发现病毒时通知用户</translation>
    </message>
    <message>
        <source>On system startup</source>
        <translation>系统启动时</translation>
    </message>
    <message>
        <source>Only engine A (Detection: very good / Performance: very good)</source>
        <translation>仅引擎 A（检测：很好 / 性能：很好）</translation>
    </message>
    <message>
        <source>Only engine B (Detection: good / Performance: optimal)</source>
        <translation>仅引擎 B（检测：好 / 性能：最佳）</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>仅程序文件和文档</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>隔离区</translation>
    </message>
    <message>
        <source>Reaction to infected archives:</source>
        <translation>对受感染压缩包的处理：</translation>
    </message>
    <message>
        <source>Reaction to infected files:</source>
        <translation>对受感染文件的处理：</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Remove infected file</source>
        <translation>删除受感染的文件</translation>
    </message>
    <message>
        <source>Report progress to ManagementServer every 2 minutes</source>
        <translation>每 2 分钟向 ManagementServer 报告进度</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>星期六</translation>
    </message>
    <message>
        <source>Scan for dialers, spyware, adware and riskware</source>
        <translation>扫描拨号程序、间谍软件、广告软件和风险软件</translation>
    </message>
    <message>
        <source>Scan for rootkits</source>
        <translation>扫描 Rootkit</translation>
    </message>
    <message>
        <source>Scan local hard drives</source>
        <translation>扫描本地硬盘</translation>
    </message>
    <message>
        <source>Scan memory and autostart</source>
        <translation>扫描内存和自启动项</translation>
    </message>
    <message>
        <source>Scan the following folders:</source>
        <translation>扫描以下文件夹：</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>扫描器</translation>
    </message>
    <message>
        <source>Scanner priority:</source>
        <translation>扫描优先级：</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>计划</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>范围</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Shut down client after scan job</source>
        <translation>扫描任务后关闭客户端</translation>
    </message>
    <message>
        <source>Start job after system startup</source>
        <translation>系统启动后开始任务</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>星期日</translation>
    </message>
    <message>
        <source>System areas</source>
        <translation>系统区域</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>星期四</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>星期二</translation>
    </message>
    <message>
        <source>Use all available CPUs (short scan time, high CPU load)</source>
        <translation>使用所有可用的 CPU（扫描时间短，CPU 负载高）</translation>
    </message>
    <message>
        <source>Use engines:</source>
        <translation>使用引擎：</translation>
    </message>
    <message>
        <source>Use start date</source>
        <translation>使用开始日期</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>星期三</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>每周</translation>
    </message>
    <message>
        <source>day of month</source>
        <translation>每月的日期</translation>
    </message>
    <message>
        <source>each</source>
        <translation>每</translation>
    </message>
    <message>
        <source>minute(s) past the hour</source>
        <translation>整点后的分钟数</translation>
    </message>
</context>
<context>
    <name>TaskPage</name>
    <message>
        <source>Once</source>
        <comment>Scan info</comment>
        <translation>一次</translation>
    </message>
    <message>
        <source>Hourly</source>
        <comment>Scan info</comment>
        <translation>每小时</translation>
    </message>
    <message>
        <source>Daily</source>
        <comment>Scan info</comment>
        <translation>每天</translation>
    </message>
    <message>
        <source>Weekly</source>
        <comment>Scan info</comment>
        <translation>每周</translation>
    </message>
    <message>
        <source>Monthly</source>
        <comment>Scan info</comment>
        <translation>每月</translation>
    </message>
    <message>
        <source>System startup</source>
        <comment>Scan info</comment>
        <translation>系统启动</translation>
    </message>
    <message>
        <source>Unknown</source>
        <comment>Scan info</comment>
        <translation>未知</translation>
    </message>
    <message>
        <source>pending</source>
        <comment>Scan status</comment>
        <translation>等待中</translation>
    </message>
    <message>
        <source>finished</source>
        <comment>Scan status</comment>
        <translation>已完成</translation>
    </message>
    <message>
        <source>error</source>
        <comment>Scan status</comment>
        <translation>错误</translation>
    </message>
    <message>
        <source>executed</source>
        <comment>Scan status</comment>
        <translation>已执行</translation>
    </message>
    <message>
        <source>run it now</source>
        <comment>Scan status</comment>
        <translation>立即运行</translation>
    </message>
    <message>
        <source>cancelled</source>
        <comment>Scan status</comment>
        <translation>已取消</translation>
    </message>
    <message>
        <source>stopped</source>
        <comment>Scan status</comment>
        <translation>已停止</translation>
    </message>
    <message>
        <source>removing</source>
        <comment>Scan status</comment>
        <translation>正在删除</translation>
    </message>
    <message>
        <source>running</source>
        <comment>Scan status</comment>
        <translation>运行中</translation>
    </message>
    <message>
        <source>ID</source>
        <comment>Scan info</comment>
        <translation>ID</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>Scan info</comment>
        <translation>名称</translation>
    </message>
    <message>
        <source>Type</source>
        <comment>Scan info</comment>
        <translation>类型</translation>
    </message>
    <message>
        <source>Status</source>
        <comment>Scan info</comment>
        <translation>状态</translation>
    </message>
    <message>
        <source>Last execution</source>
        <comment>Scan info</comment>
        <translation>上次执行</translation>
    </message>
    <message>
        <source>Interval</source>
        <comment>Scan info</comment>
        <translation>间隔</translation>
    </message>
    <message>
        <source>Periodic</source>
        <comment>Scan info</comment>
        <translation>周期</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Scan info</comment>
        <translation>范围</translation>
    </message>
    <message>
        <source>HQS Task</source>
        <comment>Scan info</comment>
        <translation>ManagementServer 任务</translation>
    </message>
    <message>
        <source>SOD Task</source>
        <comment>Scan info</comment>
        <translation>本地任务</translation>
    </message>
    <message>
        <source>one time</source>
        <comment>Scan info</comment>
        <translation>一次性</translation>
    </message>
    <message>
        <source>periodic</source>
        <comment>Scan info</comment>
        <translation>周期性</translation>
    </message>
    <message>
        <source>Stop task</source>
        <comment>Button text</comment>
        <translation>停止任务</translation>
    </message>
    <message>
        <source>Start task</source>
        <comment>Button text</comment>
        <translation>启动任务</translation>
    </message>
</context>
<context>
    <name>TaskPageClass</name>
    <message>
        <source>Add task</source>
        <translation>添加任务</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>Modify task</source>
        <translation>修改任务</translation>
    </message>
    <message>
        <source>Remove task</source>
        <translation>删除任务</translation>
    </message>
    <message>
        <source>Start task</source>
        <translation>启动任务</translation>
    </message>
</context>
</TS>
