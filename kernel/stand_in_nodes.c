// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-in for the performance tunables of a device's kernel, for a test
 * kernel: the nodes that the zel-vanto-secure library writes, at the paths,
 * with the modes and with the parsing that a device's drivers give them.
 *
 *  - /sys/devices/system/cpu/cpufreq/policyK/drem/boost: the boost tunable of
 *    a frequency governor, one per policy. The CPUs of a cluster share their
 *    policy (policy0: CPUs 0-3, policy4: 4-6, policy7: 7), and each CPU reaches
 *    it through its cpuN/cpufreq symlink to ../cpufreq/policyK, as the cpufreq
 *    core lays them out. Write-only (0200), an int.
 *  - /sys/devices/platform/mavo-gpu/mavo/mavo-3d0/devfreq/mod_percent: the
 *    GPU's frequency-scaling percentage, a child of the GPU's platform device
 *    reached through /sys/class/mavo/mavo-3d0. Read-write (0644), an int
 *    from 0 to 100, "60\n" at boot.
 *  - /proc/sys/drem/sched_per_task_boost, sched_low_latency and
 *    sched_pipeline: scheduler hints for one thread, "TID VALUE" with TID
 *    unsigned, read back as the last pair taken.
 *
 * Every text refused is refused with -EINVAL and leaves the node as it was.
 *
 * Every store, taken or refused, is kept in /sys/kernel/stand_in_nodes/stores
 * (0444), oldest first, the latest STORES_KEPT of them, one line each of six
 * fields separated by tabs:
 *
 *   SEQ  NODE  COUNT  RESULT  BYTES  SHOWS
 *
 * SEQ numbers the stores from 1; NODE is the node's own path (no symlink in
 * it); COUNT is the number of bytes that one write(2) delivered to it; RESULT
 * is what the store returned: COUNT when the text was taken, or a negative
 * errno; BYTES are the bytes delivered, as two lowercase hex digits each (the
 * first STORE_BYTES_KEPT of them, empty for none); SHOWS is the node's value
 * after the store, as reading the node prints it, less the newline.
 */

#include <linux/cpu.h>
#include <linux/device.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/kobject.h>
#include <linux/kstrtox.h>
#include <linux/minmax.h>
#include <linux/mutex.h>
#include <linux/platform_device.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/sysctl.h>
#include <linux/sysfs.h>

#define STORES_KEPT 16
#define STORE_BYTES_KEPT 40
/* Room for "4294967295 -2147483648" and its terminating zero. */
#define SHOWN_SIZE 24

#define GPU_PERCENT_MIN 0
#define GPU_PERCENT_MAX 100
#define GPU_PERCENT_AT_BOOT 60

/*
 * Entries under /proc/sys cannot be chown'ed or chmod'ed, and a caller that is
 * not root is judged by the "other" bits of this mode alone. A device's
 * client is not root and only writes these nodes: others may write, only root
 * may read. Which clients may write at all is the security policy's call.
 */
#define THREAD_HINT_MODE 0622

/* Guards every node's value and the record of stores. */
static DEFINE_MUTEX(nodes_lock);

struct store {
	u64 seq;
	const char *node;
	size_t count;
	int result;
	size_t kept;
	u8 bytes[STORE_BYTES_KEPT];
	char shows[SHOWN_SIZE];
};

static struct store stores[STORES_KEPT];
static u64 stores_made;

/* Called with nodes_lock held. */
static void record_store(const char *node, const char *buf, size_t count,
			 int result, const char *shows)
{
	struct store *store = &stores[stores_made % STORES_KEPT];

	store->seq = ++stores_made;
	store->node = node;
	store->count = count;
	store->result = result;
	store->kept = min_t(size_t, count, STORE_BYTES_KEPT);
	memcpy(store->bytes, buf, store->kept);
	strscpy(store->shows, shows, sizeof(store->shows));
}

static ssize_t stores_show(struct kobject *kobj, struct kobj_attribute *attr,
			   char *buf)
{
	u64 seq;
	int len = 0;

	mutex_lock(&nodes_lock);
	seq = stores_made > STORES_KEPT ? stores_made - STORES_KEPT + 1 : 1;
	for (; seq <= stores_made; seq++) {
		const struct store *store = &stores[(seq - 1) % STORES_KEPT];

		len += sysfs_emit_at(buf, len, "%llu\t%s\t%zu\t%d\t%*phN\t%s\n",
				     store->seq, store->node, store->count,
				     store->result, (int)store->kept,
				     store->bytes, store->shows);
	}
	mutex_unlock(&nodes_lock);
	return len;
}

static struct kobj_attribute stores_attr = __ATTR_RO(stores);

/*
 * The text of a store as a string: sysfs and sysctl end it with a zero byte,
 * and a zero byte within it makes it malformed.
 */
static bool is_text(const char *buf, size_t count)
{
	return strnlen(buf, count) == count;
}

static int parse_int(const char *buf, size_t count, int *value)
{
	if (!is_text(buf, count) || kstrtoint(buf, 10, value))
		return -EINVAL;
	return 0;
}

/* ---- CPU boost: a governor tunable per cpufreq policy ------------------ */

struct boost_policy {
	unsigned int first_cpu;
	unsigned int last_cpu;
	struct kobject *policy;
	struct kobject *governor;
	char *node;
	int boost;
};

static struct boost_policy boost_policies[] = {
	{ .first_cpu = 0, .last_cpu = 3 },
	{ .first_cpu = 4, .last_cpu = 6 },
	{ .first_cpu = 7, .last_cpu = 7 },
};

static struct boost_policy *boost_policy_of(struct kobject *governor)
{
	size_t i;

	for (i = 0; i < ARRAY_SIZE(boost_policies); i++)
		if (boost_policies[i].governor == governor)
			return &boost_policies[i];
	return NULL;
}

static ssize_t boost_store(struct kobject *kobj, struct kobj_attribute *attr,
			   const char *buf, size_t count)
{
	struct boost_policy *policy = boost_policy_of(kobj);
	char shows[SHOWN_SIZE];
	int value;
	int result;

	if (!policy)
		return -ENODEV;
	mutex_lock(&nodes_lock);
	result = parse_int(buf, count, &value);
	if (!result) {
		policy->boost = value;
		result = count;
	}
	snprintf(shows, sizeof(shows), "%d", policy->boost);
	record_store(policy->node, buf, count, result, shows);
	mutex_unlock(&nodes_lock);
	return result;
}

/* Write-only, and without a show method: a read of it fails with EIO. */
static struct kobj_attribute boost_attr = __ATTR(boost, 0200, NULL, boost_store);

/* A node's own path: "/sys", the kobject's path and the attribute's. */
static char *sysfs_node_path(struct kobject *kobj, const char *attribute)
{
	char *dir = kobject_get_path(kobj, GFP_KERNEL);
	char *path;

	if (!dir)
		return NULL;
	path = kasprintf(GFP_KERNEL, "/sys%s/%s", dir, attribute);
	kfree(dir);
	return path;
}

static int __init add_boost_policy(struct kobject *cpufreq,
				   struct boost_policy *policy)
{
	unsigned int cpu;
	char name[16];
	int err;

	snprintf(name, sizeof(name), "policy%u", policy->first_cpu);
	policy->policy = kobject_create_and_add(name, cpufreq);
	if (!policy->policy)
		return -ENOMEM;
	policy->governor = kobject_create_and_add("drem", policy->policy);
	if (!policy->governor)
		return -ENOMEM;
	policy->node = sysfs_node_path(policy->governor, boost_attr.attr.name);
	if (!policy->node)
		return -ENOMEM;
	err = sysfs_create_file(policy->governor, &boost_attr.attr);
	if (err)
		return err;
	for (cpu = policy->first_cpu; cpu <= policy->last_cpu; cpu++) {
		struct device *cpu_dev = get_cpu_device(cpu);

		/* A machine booted with fewer CPUs has fewer links. */
		if (!cpu_dev)
			continue;
		err = sysfs_create_link(&cpu_dev->kobj, policy->policy, "cpufreq");
		if (err)
			return err;
	}
	return 0;
}

static int __init add_boost_nodes(void)
{
	struct kobject *cpufreq;
	size_t i;
	int err;

	if (!cpu_subsys.dev_root)
		return -ENODEV;
	cpufreq = kobject_create_and_add("cpufreq", &cpu_subsys.dev_root->kobj);
	if (!cpufreq)
		return -ENOMEM;
	for (i = 0; i < ARRAY_SIZE(boost_policies); i++) {
		err = add_boost_policy(cpufreq, &boost_policies[i]);
		if (err)
			return err;
	}
	return 0;
}

/* ---- GPU: the devfreq percentage of the mavo-3d0 device ---------------- */

static int gpu_percent = GPU_PERCENT_AT_BOOT;
static char *gpu_node;

static ssize_t mod_percent_show(struct device *dev,
				struct device_attribute *attr, char *buf)
{
	int value;

	mutex_lock(&nodes_lock);
	value = gpu_percent;
	mutex_unlock(&nodes_lock);
	return sysfs_emit(buf, "%d\n", value);
}

static ssize_t mod_percent_store(struct device *dev,
				 struct device_attribute *attr,
				 const char *buf, size_t count)
{
	char shows[SHOWN_SIZE];
	int value;
	int result;

	mutex_lock(&nodes_lock);
	result = parse_int(buf, count, &value);
	if (!result && (value < GPU_PERCENT_MIN || value > GPU_PERCENT_MAX))
		result = -EINVAL;
	if (!result) {
		gpu_percent = value;
		result = count;
	}
	snprintf(shows, sizeof(shows), "%d", gpu_percent);
	record_store(gpu_node, buf, count, result, shows);
	mutex_unlock(&nodes_lock);
	return result;
}

static DEVICE_ATTR_RW(mod_percent);

static struct attribute *devfreq_attrs[] = {
	&dev_attr_mod_percent.attr,
	NULL,
};

static const struct attribute_group devfreq_group = {
	.name = "devfreq",
	.attrs = devfreq_attrs,
};

static const struct attribute_group *gpu_groups[] = {
	&devfreq_group,
	NULL,
};

static int __init add_gpu_node(void)
{
	struct platform_device *gpu;
	struct class *mavo;
	struct device *gpu_3d0;
	char *dir;

	gpu = platform_device_register_simple("mavo-gpu", PLATFORM_DEVID_NONE,
					      NULL, 0);
	if (IS_ERR(gpu))
		return PTR_ERR(gpu);
	mavo = class_create(THIS_MODULE, "mavo");
	if (IS_ERR(mavo))
		return PTR_ERR(mavo);
	gpu_3d0 = device_create_with_groups(mavo, &gpu->dev, MKDEV(0, 0), NULL,
					    gpu_groups, "mavo-3d0");
	if (IS_ERR(gpu_3d0))
		return PTR_ERR(gpu_3d0);
	dir = sysfs_node_path(&gpu_3d0->kobj, devfreq_group.name);
	if (!dir)
		return -ENOMEM;
	gpu_node = kasprintf(GFP_KERNEL, "%s/%s", dir,
			     dev_attr_mod_percent.attr.name);
	kfree(dir);
	return gpu_node ? 0 : -ENOMEM;
}

/* ---- Scheduler hints: "TID VALUE" per thread node ---------------------- */

struct thread_hint {
	const char *node;
	unsigned int tid;
	int value;
};

static struct thread_hint per_task_boost = {
	.node = "/proc/sys/drem/sched_per_task_boost",
};
static struct thread_hint low_latency = {
	.node = "/proc/sys/drem/sched_low_latency",
};
static struct thread_hint pipeline = {
	.node = "/proc/sys/drem/sched_pipeline",
};

/* Called with nodes_lock held. */
static void thread_hint_text(const struct thread_hint *hint, char *text,
			     size_t size)
{
	snprintf(text, size, "%u %d", hint->tid, hint->value);
}

/*
 * "TID VALUE": TID a decimal unsigned int, one blank, VALUE a decimal int, and
 * at most a newline after it.
 */
static int parse_thread_hint(const char *buf, size_t count, unsigned int *tid,
			     int *value)
{
	char text[SHOWN_SIZE + 1];
	char *blank;

	if (count >= sizeof(text) || !is_text(buf, count))
		return -EINVAL;
	memcpy(text, buf, count);
	text[count] = '\0';
	blank = strchr(text, ' ');
	if (!blank)
		return -EINVAL;
	*blank = '\0';
	if (kstrtouint(text, 10, tid) || kstrtoint(blank + 1, 10, value))
		return -EINVAL;
	return 0;
}

static int read_thread_hint(const struct thread_hint *hint, void *buffer,
			    size_t *lenp, loff_t *ppos)
{
	char text[SHOWN_SIZE + 1];
	size_t len;
	size_t copied;

	mutex_lock(&nodes_lock);
	thread_hint_text(hint, text, SHOWN_SIZE);
	mutex_unlock(&nodes_lock);
	len = strlen(text);
	text[len++] = '\n';
	if (*ppos >= len) {
		*lenp = 0;
		return 0;
	}
	copied = min_t(size_t, len - *ppos, *lenp);
	memcpy(buffer, text + *ppos, copied);
	*lenp = copied;
	*ppos += copied;
	return 0;
}

static int thread_hint_handler(struct ctl_table *table, int write,
			       void *buffer, size_t *lenp, loff_t *ppos)
{
	struct thread_hint *hint = table->data;
	char shows[SHOWN_SIZE];
	size_t count = *lenp;
	unsigned int tid;
	int value;
	int result;

	if (!write)
		return read_thread_hint(hint, buffer, lenp, ppos);

	mutex_lock(&nodes_lock);
	/* A pair comes in one write, from the start of the node. */
	result = *ppos ? -EINVAL : parse_thread_hint(buffer, count, &tid, &value);
	if (!result) {
		hint->tid = tid;
		hint->value = value;
		result = count;
	}
	thread_hint_text(hint, shows, sizeof(shows));
	record_store(hint->node, buffer, count, result, shows);
	mutex_unlock(&nodes_lock);
	if (result < 0)
		return result;
	*ppos += count;
	return 0;
}

static struct ctl_table drem_table[] = {
	{
		.procname = "sched_per_task_boost",
		.data = &per_task_boost,
		.mode = THREAD_HINT_MODE,
		.proc_handler = thread_hint_handler,
	},
	{
		.procname = "sched_low_latency",
		.data = &low_latency,
		.mode = THREAD_HINT_MODE,
		.proc_handler = thread_hint_handler,
	},
	{
		.procname = "sched_pipeline",
		.data = &pipeline,
		.mode = THREAD_HINT_MODE,
		.proc_handler = thread_hint_handler,
	},
	{ }
};

static int __init add_thread_nodes(void)
{
	return register_sysctl("drem", drem_table) ? 0 : -ENOMEM;
}

/* ---- Start-up ---------------------------------------------------------- */

static int __init stand_in_nodes_init(void)
{
	struct kobject *record;
	int err;

	record = kobject_create_and_add("stand_in_nodes", kernel_kobj);
	if (!record)
		return -ENOMEM;
	err = sysfs_create_file(record, &stores_attr.attr);
	if (!err)
		err = add_boost_nodes();
	if (!err)
		err = add_gpu_node();
	if (!err)
		err = add_thread_nodes();
	if (err)
		pr_err("stand_in_nodes: cannot add the nodes: %d\n", err);
	return err;
}
device_initcall(stand_in_nodes_init);
