package velmor.demo;

import java.awt.BorderLayout;
import java.awt.Font;
import java.awt.GraphicsEnvironment;
import java.net.URL;
import javax.swing.BorderFactory;
import javax.swing.ImageIcon;
import javax.swing.JComponent;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.SwingConstants;
import javax.swing.SwingUtilities;
import javax.swing.WindowConstants;

/**
 * A stand-in for the game client: a small window that names the character
 * who logged in. It reads the launcher's "-username:NAME" switch and ignores
 * every other one; the password is never shown, printed or kept.
 */
public final class DemoClient {
    private static final String USERNAME_SWITCH = "-username:";
    private static final String GUEST = "Guest";

    private DemoClient() {}

    static String characterName(String[] args) {
        for (String arg : args) {
            if (arg.startsWith(USERNAME_SWITCH)) {
                String name = arg.substring(USERNAME_SWITCH.length()).strip();
                return name.isEmpty() ? GUEST : name;
            }
        }
        return GUEST;
    }

    public static void main(String[] args) {
        String name = characterName(args);
        String greeting = GUEST.equals(name) ? "Playing as Guest" : "Logged in as " + name;
        System.out.println("Velmor demo client: " + greeting);
        if (GraphicsEnvironment.isHeadless()) {
            System.err.println("Velmor demo client: no display, so no window");
            return;
        }
        SwingUtilities.invokeLater(() -> showWindow(greeting));
    }

    private static void showWindow(String greeting) {
        JFrame frame = new JFrame("Velmor Kvir - demo client");
        frame.setDefaultCloseOperation(WindowConstants.EXIT_ON_CLOSE);

        JLabel title = new JLabel("Velmor Kvir", SwingConstants.CENTER);
        title.setFont(title.getFont().deriveFont(Font.BOLD, 22f));
        JLabel who = new JLabel(greeting, SwingConstants.CENTER);
        who.setFont(who.getFont().deriveFont(Font.PLAIN, 16f));

        frame.getContentPane().setLayout(new BorderLayout(0, 12));
        ((JComponent) frame.getContentPane()).setBorder(BorderFactory.createEmptyBorder(24, 24, 24, 24));
        frame.getContentPane().add(title, BorderLayout.NORTH);
        frame.getContentPane().add(who, BorderLayout.SOUTH);
        // The world's art travels inside the archive, which gives the download some weight.
        URL world = DemoClient.class.getResource("world.gif");
        if (world != null) frame.getContentPane().add(new JLabel(new ImageIcon(world)), BorderLayout.CENTER);
        frame.pack();
        frame.setLocationRelativeTo(null);
        frame.setVisible(true);
    }
}
